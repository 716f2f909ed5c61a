#include "core/crypto/device.h"

#include "core/async/async_mutex.h"
#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"
#include "core/wire/strict_json.h"

#include <QDateTime>

namespace quenmar::crypto {

Device Device::fromSeed(const QByteArray &seed)
{
    auto key = std::make_shared<const Ed25519Key>(seed);
    return Device{seed, key->publicKey(), std::move(key)};
}

QCoro::Task<Device> loadOrCreateDevice(KeyValueStore &store)
{
    const QString key = QString::fromLatin1(kDeviceKeyStoreKey);
    // One creation per store: a second caller waits here and then reads what the first stored.
    const async::AsyncMutex mutex = async::AsyncMutex::forKey(QStringLiteral("device|%1").arg(quintptr(&store), 0, 16));
    const async::AsyncMutex::Guard guard = co_await mutex.lock();
    const std::optional<QString> stored = co_await store.read(key);
    if (!stored) {
        const QByteArray seed = randomBytes(kKeySize);
        co_await store.write(key, toHex(seed));
        co_return Device::fromSeed(seed);
    }
    const auto seed = stored->size() == 2 * kKeySize ? fromHex(*stored) : std::nullopt;
    if (!seed)
        throw DeviceKeyError();
    co_return Device::fromSeed(*seed);
}

QByteArray signedCommandMessage(const QString &machineId, const QString &channel, qint64 timestampMs,
                                const QByteArray &nonce, const QByteArray &body)
{
    QByteArray message = QByteArray(kCommandLabel) + '|' + machineId.toUtf8() + '|' + channel.toUtf8() + '|'
        + QByteArray::number(timestampMs) + '|';
    message += nonce;
    message += body;
    return message;
}

QByteArray signCmdWith(const Device &device, const QString &machineId, const QString &channel, const QByteArray &body,
                       qint64 timestampMs, const QByteArray &nonce)
{
    if (nonce.size() != 16)
        throw CryptoError("a command nonce must be 16 bytes");
    const QByteArray message = signedCommandMessage(machineId, channel, timestampMs, nonce, body);
    // An identity put together by hand, without its key, still signs (deriving the key anew).
    const QByteArray signature = device.key ? device.key->sign(message) : ed25519Sign(device.seed, message);
    wire::OrderedJson envelope = wire::OrderedJson::object();
    envelope["dev"] = b64(device.pub).toStdString();
    envelope["ts"] = static_cast<std::int64_t>(timestampMs);
    envelope["nonce"] = b64(nonce).toStdString();
    envelope["body"] = b64(body).toStdString();
    envelope["sig"] = b64(signature).toStdString();
    return wire::dump(envelope);
}

QByteArray signCmd(const Device &device, const QString &machineId, const QString &channel, const QByteArray &body)
{
    return signCmdWith(device, machineId, channel, body, QDateTime::currentMSecsSinceEpoch(), randomBytes(16));
}

} // namespace quenmar::crypto
