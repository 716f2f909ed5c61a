#pragma once

// A daemon written from the protocol's byte layouts, for driving a TerminalSession over an
// in-memory relay: it decodes what the client sends (commands with their signatures, sealed
// input) and sends keys, output, replays and control messages on demand.

#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"
#include "core/relay/frame.h"
#include "core/relay/message_stream.h"
#include "core/relay/relay.h"
#include "core/wire/strict_json.h"

#include "support/await_task.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtEndian>

#include <memory>

namespace quenmar::testing {

class FakeDaemon
{
public:
    struct Command
    {
        QString channel;
        wire::Json body;
        QByteArray text; // the body as sent, keys in their order
    };
    struct Input
    {
        uint64_t counter = 0;
        QByteArray pub;
        QByteArray plain;
    };

    FakeDaemon(QString machineId, QByteArray devicePub)
        : identity(crypto::generateEphemeral()), m_machineId(std::move(machineId)), m_devicePub(std::move(devicePub))
    {
    }

    // A relay whose far end is this daemon. `readyAtOnce` false keeps its outbox until markReady().
    std::unique_ptr<relay::Relay> makeRelay(bool readyAtOnce = true)
    {
        incoming = std::make_shared<relay::MessageStream>();
        ready = std::make_shared<relay::ReadySignal>();
        auto relay = relay::Relay::fromParts(
            incoming, [this](const QByteArray &message) { onSent(message); },
            [this]() -> QCoro::Task<void> {
                closed = true;
                incoming->end(); // as a closed socket ends its messages
                co_return;
            },
            ready);
        if (readyAtOnce)
            ready->complete();
        return relay;
    }

    void markReady() { ready->complete(); }

    // --- what the client sent -----------------------------------------------------------
    QList<Command> commands(const QString &type = QString()) const
    {
        QList<Command> out;
        for (const auto &c : m_commands) {
            if (type.isEmpty() || QString::fromStdString(c.body.value("t", std::string())) == type)
                out.append(c);
        }
        return out;
    }
    QStringList commandTypes() const
    {
        QStringList out;
        for (const auto &c : m_commands)
            out << QString::fromStdString(c.body.value("t", std::string()));
        return out;
    }
    // The public key of the channel's last "hello" (raw bytes).
    QByteArray helloPub(const QString &sessionId) const
    {
        QByteArray pub;
        for (const auto &c : m_commands) {
            if (c.channel == sessionId && c.body.value("t", std::string()) == "hello")
                pub = *crypto::fromB64(QString::fromStdString(c.body["pub"].get<std::string>()));
        }
        return pub;
    }
    QList<Input> inputs(const QString &sessionId) const
    {
        QList<Input> out;
        for (const auto &f : sent) {
            if (f.type != relay::FrameType::data || f.channel != sessionId || f.payload.size() < 40)
                continue;
            Input in;
            in.counter = qFromBigEndian<quint64>(f.payload.constData());
            in.pub = f.payload.mid(8, 32);
            const QByteArray aad = sessionId.toUtf8() + "|i|" + f.payload.left(8) + in.pub;
            const auto plain = crypto::open(sessionKey(sessionId), f.payload.mid(40), aad);
            in.plain = plain ? *plain : QByteArray("<unopened>");
            out.append(in);
        }
        return out;
    }
    QList<bool> presences() const
    {
        QList<bool> out;
        for (const auto &f : sent) {
            if (f.type == relay::FrameType::presence)
                out.append(wire::parse(f.payload)["active"].get<bool>());
        }
        return out;
    }
    int count(uint8_t type) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const relay::Frame &f) { return f.type == type; }));
    }

    // --- what the daemon sends ------------------------------------------------------------
    QByteArray sessionKey(const QString &sessionId) const
    {
        auto &key = m_keys[sessionId];
        if (key.isEmpty())
            key = crypto::randomBytes(32);
        return key;
    }

    // A "keys" message for `forPub` (raw). `extra` keys are merged in last.
    void sendKeys(const QString &sessionId, const QByteArray &forPub, const wire::OrderedJson &extra = {})
    {
        wire::OrderedJson m;
        m["t"] = "keys";
        m["session"] = sessionId.toStdString();
        m["forPub"] = crypto::b64(forPub).toStdString();
        m["daemonPub"] = crypto::b64(identity.pub).toStdString();
        const QByteArray wrapKey = crypto::deriveWrapKey(identity.priv, forPub, sessionId);
        m["wrap"] = crypto::b64(crypto::seal(wrapKey, sessionKey(sessionId), QByteArray())).toStdString();
        if (extra.is_object()) {
            for (auto it = extra.begin(); it != extra.end(); ++it)
                m[it.key()] = it.value();
        }
        sendControl(sessionId, m);
    }
    void sendOutput(const QString &sessionId, uint64_t counter, const QByteArray &plain)
    {
        QByteArray c(8, Qt::Uninitialized);
        qToBigEndian<quint64>(counter, c.data());
        const QByteArray box = crypto::seal(sessionKey(sessionId), plain, sessionId.toUtf8() + "|o|" + c);
        sendFrame(relay::FrameType::data, sessionId, c + box);
    }
    void sendReplay(const QString &sessionId, const QByteArray &forPub, const QByteArray &plain,
                    std::optional<int64_t> upto)
    {
        wire::OrderedJson m;
        m["t"] = "replay";
        m["session"] = sessionId.toStdString();
        m["forPub"] = crypto::b64(forPub).toStdString();
        m["data"] = crypto::b64(crypto::seal(sessionKey(sessionId), plain, sessionId.toUtf8() + "|o")).toStdString();
        if (upto)
            m["upto"] = *upto;
        sendControl(sessionId, m);
    }
    void sendControl(const QString &channel, const wire::OrderedJson &message)
    {
        sendFrame(relay::FrameType::control, channel, wire::dump(message));
    }
    void sendControlText(const QString &channel, const QByteArray &text)
    {
        sendFrame(relay::FrameType::control, channel, text);
    }
    void sendFrame(uint8_t type, const QString &channel, const QByteArray &payload)
    {
        incoming->addBinary(relay::encodeFrame(type, channel, payload));
    }

    QList<relay::Frame> sent;
    int badSignatures = 0;
    bool closed = false;
    crypto::EphemeralKeyPair identity;
    std::shared_ptr<relay::MessageStream> incoming;
    std::shared_ptr<relay::ReadySignal> ready;

private:
    void onSent(const QByteArray &message)
    {
        const auto frame = relay::decodeFrame(message);
        if (!frame)
            return;
        sent.append(*frame);
        if (frame->type != relay::FrameType::command)
            return;
        const wire::Json env = wire::parseObject(frame->payload);
        const QByteArray body = *crypto::fromB64(QString::fromStdString(env["body"].get<std::string>()));
        const QByteArray nonce = *crypto::fromB64(QString::fromStdString(env["nonce"].get<std::string>()));
        const QByteArray sig = *crypto::fromB64(QString::fromStdString(env["sig"].get<std::string>()));
        const QByteArray signedMessage = QByteArray(crypto::kCommandLabel) + "|" + m_machineId.toUtf8() + "|"
            + frame->channel.toUtf8() + "|" + QByteArray::number(qint64(env["ts"].get<int64_t>())) + "|" + nonce + body;
        if (!crypto::ed25519Verify(m_devicePub, signedMessage, sig))
            ++badSignatures;
        m_commands.append({frame->channel, wire::parseObject(body), body});
    }

    QString m_machineId;
    QByteArray m_devicePub;
    QList<Command> m_commands;
    mutable QHash<QString, QByteArray> m_keys;
};

} // namespace quenmar::testing
