#include "daemon/command_auth.h"

#include "daemon/daemon_crypto.h"
#include "daemon/json_util.h"

namespace quenmar::standin::daemon {

using nlohmann::json;

CommandVerifier::CommandVerifier(QString machineId, EnrolledCheck enrolled, int64_t windowMs)
    : m_machineId(std::move(machineId)), m_enrolled(std::move(enrolled)), m_windowMs(windowMs)
{
}

QByteArray CommandVerifier::signedMessage(const QString &machineId, const QString &channel, int64_t ts,
                                          const QByteArray &nonce, const QByteArray &body)
{
    QByteArray msg = QByteArray(kCommandLabel) + '|' + machineId.toUtf8() + '|' + channel.toUtf8() + '|'
        + QByteArray::number(qlonglong(ts)) + '|';
    msg.append(nonce);
    msg.append(body);
    return msg;
}

void CommandVerifier::expireNonces(int64_t nowMs)
{
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (it.value() < nowMs - 2 * m_windowMs)
            it = m_seen.erase(it);
        else
            ++it;
    }
}

CommandVerifier::Result CommandVerifier::verify(const QByteArray &envelope, const QString &channel, int64_t nowMs)
{
    Result r;
    const auto parsed = parseObject(envelope);
    if (!parsed)
        return r;
    const json &env = *parsed;
    auto str = [&](const char *k) -> std::optional<QString> {
        auto it = env.find(k);
        if (it == env.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto dev = str("dev"), nonceText = str("nonce"), bodyText = str("body"), sigText = str("sig");
    auto tsIt = env.find("ts");
    if (!dev || !nonceText || !bodyText || !sigText || tsIt == env.end() || !tsIt->is_number_integer())
        return r;
    const int64_t ts = tsIt->get<int64_t>();
    const auto pub = unb64(*dev), nonce = unb64(*nonceText), body = unb64(*bodyText), sig = unb64(*sigText);
    if (!pub || pub->size() != 32 || !nonce || nonce->size() != 16 || !body || !sig || sig->size() != 64)
        return r;
    r.device = *dev;
    if (!m_enrolled(*dev, false) && !m_enrolled(*dev, true)) {
        r.outcome = Outcome::Unenrolled;
        return r;
    }
    if (!ed25519Verify(*pub, signedMessage(m_machineId, channel, ts, *nonce, *body), *sig)) {
        r.outcome = Outcome::BadSignature;
        return r;
    }
    if (ts < nowMs - m_windowMs || ts > nowMs + m_windowMs) {
        r.outcome = Outcome::Stale;
        return r;
    }
    expireNonces(nowMs);
    const QByteArray nonceKey = *pub + *nonce;
    if (m_seen.contains(nonceKey)) {
        r.outcome = Outcome::Replayed;
        return r;
    }
    auto cmd = parseObject(*body);
    if (!cmd || !cmd->contains("t") || !(*cmd)["t"].is_string()) {
        r.outcome = Outcome::Malformed;
        return r;
    }
    m_seen.insert(nonceKey, ts);
    r.outcome = Outcome::Accepted;
    r.body = std::move(*cmd);
    return r;
}

const char *outcomeName(CommandVerifier::Outcome outcome)
{
    switch (outcome) {
    case CommandVerifier::Outcome::Accepted:
        return "accepted";
    case CommandVerifier::Outcome::Malformed:
        return "malformed";
    case CommandVerifier::Outcome::Unenrolled:
        return "unenrolled device";
    case CommandVerifier::Outcome::BadSignature:
        return "bad signature";
    case CommandVerifier::Outcome::Stale:
        return "stale timestamp";
    case CommandVerifier::Outcome::Replayed:
        return "replayed nonce";
    }
    return "?";
}

} // namespace quenmar::standin::daemon
