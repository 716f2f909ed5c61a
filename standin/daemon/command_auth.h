#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quenmar::standin::daemon {

// Checks signed command envelopes: shape, enrolled device, time window, fresh nonce and the
// Ed25519 signature over label|machine|channel|ts| + nonce + body.
class CommandVerifier final
{
public:
    enum class Outcome {
        Accepted,
        Malformed,    // not an envelope, or a body that is not a JSON object with a string "t"
        Unenrolled,   // the device key is not enrolled on this machine
        BadSignature, // the signature does not verify
        Stale,        // "ts" outside the accepted window
        Replayed,     // the nonce was already seen from this device
    };

    struct Result
    {
        Outcome outcome = Outcome::Malformed;
        QString device;      // base64 device key when the envelope could be read
        nlohmann::json body; // the command, when accepted
    };

    // enrolled(deviceB64, reload): whether the key is enrolled; `reload` asks to re-read the
    // store first (used once for a key not seen before).
    using EnrolledCheck = std::function<bool(const QString &, bool reload)>;

    CommandVerifier(QString machineId, EnrolledCheck enrolled, int64_t windowMs = 5 * 60 * 1000);

    Result verify(const QByteArray &envelope, const QString &channel, int64_t nowMs);

    static QByteArray signedMessage(const QString &machineId, const QString &channel, int64_t ts,
                                    const QByteArray &nonce, const QByteArray &body);

private:
    void expireNonces(int64_t nowMs);

    QString m_machineId;
    EnrolledCheck m_enrolled;
    int64_t m_windowMs;
    QHash<QByteArray, int64_t> m_seen; // device key + nonce -> ts
};

const char *outcomeName(CommandVerifier::Outcome outcome);

} // namespace quenmar::standin::daemon
