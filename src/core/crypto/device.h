#pragma once

// This installation's signing identity: one Ed25519 key, kept in the key-value store under
// "quenmar:device:key" as its 32-byte seed in lower-case hex. Every command to a daemon is
// signed with it (signCmd).

#include "core/crypto/primitives.h"
#include "core/errors/errors.h"
#include "core/storage/key_value_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <stdexcept>

namespace quenmar::crypto {

inline constexpr char kDeviceKeyStoreKey[] = "quenmar:device:key";

struct Device
{
    QByteArray seed; // 32-byte Ed25519 seed
    QByteArray pub;  // 32-byte Ed25519 public key derived from the seed
    // The key derived from the seed, built once and shared by every copy of the identity.
    std::shared_ptr<const Ed25519Key> key;

    // The identity for a seed; CryptoError unless the seed is 32 bytes.
    static Device fromSeed(const QByteArray &seed);
};

// The stored device key is damaged (not 64 hexadecimal characters). It is never replaced
// silently: that would change this device's identity behind the user's back.
class DeviceKeyError final : public Error
{
public:
    QString typeName() const override { return QStringLiteral("DeviceKeyError"); }
    QString toString() const override
    {
        return QStringLiteral("The stored device key is damaged: it is not 64 hexadecimal characters.");
    }
};

// Reads the device key, creating and storing a new one when there is none. Not cached: every
// call reads the store. Concurrent first callers share one creation and get the same seed.
// Store failures propagate (StoreError); a damaged stored key raises DeviceKeyError.
QCoro::Task<Device> loadOrCreateDevice(KeyValueStore &store);

// The signed command envelope for `body` (a command's UTF-8 JSON) on `channel` ("" for
// machine-wide commands) of `machineId`: compact UTF-8 JSON with the keys dev, ts, nonce,
// body, sig in that order. The signature covers
//   "<command label>|<machine id>|<channel>|<ts>|" + the 16 raw nonce bytes + the body bytes.
QByteArray signCmd(const Device &device, const QString &machineId, const QString &channel, const QByteArray &body);

// signCmd with a given time (ms since the epoch) and 16-byte nonce, for peers and tests that
// must reproduce an envelope.
QByteArray signCmdWith(const Device &device, const QString &machineId, const QString &channel, const QByteArray &body,
                       qint64 timestampMs, const QByteArray &nonce);

// The exact bytes an envelope's signature covers.
QByteArray signedCommandMessage(const QString &machineId, const QString &channel, qint64 timestampMs,
                                const QByteArray &nonce, const QByteArray &body);

} // namespace quenmar::crypto
