#pragma once

// A host on a LocalMessenger for the native channels: each channel either answers through a
// handler, has no handler, answers with a platform error, or answers bytes that are no method
// answer at all. Every call is recorded.

#include "channels/method_channel.h"
#include "channels/standard_codec.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace quenmar::testing {

class FakeHost final
{
public:
    enum class Behaviour { Answer, Missing, PlatformError, Malformed };

    struct Call
    {
        QString channel;
        QString method;
        channels::Value arguments;
    };

    using Answer = std::function<channels::Value(const channels::MethodCall &)>;

    channels::LocalMessenger messenger;
    // The application side of the host: what App components are given.
    channels::BinaryMessenger *app() { return messenger.applicationEnd(); }
    QList<Call> calls;

    // Installs `channel` with a behaviour; with Answer, `answer` gives each call's result.
    void install(const QString &channel, Behaviour behaviour, Answer answer = {})
    {
        if (behaviour == Behaviour::Missing) {
            messenger.setMessageHandler(channel, {});
            return;
        }
        messenger.setMessageHandler(
            channel, [this, channel, behaviour, answer](const QByteArray &message, const channels::BinaryReply &reply) {
                const auto call = channels::StandardMethodCodec::decodeMethodCall(message);
                if (call)
                    calls.append({channel, call->method, call->arguments});
                switch (behaviour) {
                case Behaviour::Answer:
                    reply(channels::StandardMethodCodec::encodeSuccessEnvelope(answer && call ? answer(*call)
                                                                                              : channels::Value()));
                    break;
                case Behaviour::PlatformError:
                    reply(channels::StandardMethodCodec::encodeErrorEnvelope(
                        QStringLiteral("UNAVAILABLE"), channels::Value(QStringLiteral("broken")), channels::Value()));
                    break;
                case Behaviour::Malformed:
                    reply(QByteArray("\x07\x01", 2));
                    break;
                case Behaviour::Missing:
                    break;
                }
            });
    }

    QList<Call> callsOn(const QString &channel) const
    {
        QList<Call> out;
        for (const Call &c : calls)
            if (c.channel == channel)
                out << c;
        return out;
    }
};

} // namespace quenmar::testing
