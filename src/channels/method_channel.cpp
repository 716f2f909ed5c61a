#include "channels/method_channel.h"

namespace quenmar::channels {

MethodResult::MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}

MethodResult::~MethodResult()
{
    if (!m_answered)
        notImplemented();
}

void MethodResult::answer(const QByteArray &bytes)
{
    if (m_answered)
        return;
    m_answered = true;
    if (m_reply)
        m_reply(bytes);
}

std::shared_ptr<MethodResult> MethodResult::defer()
{
    auto later = std::make_shared<MethodResult>(m_answered ? BinaryReply() : std::move(m_reply));
    if (m_answered)
        later->m_answered = true;
    m_reply = nullptr;
    m_answered = true;
    return later;
}

void MethodResult::success(const Value &result)
{
    answer(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString &code, const QString &message, const Value &details)
{
    answer(StandardMethodCodec::encodeErrorEnvelope(code, message.isNull() ? Value() : Value(message), details));
}

void MethodResult::notImplemented()
{
    answer(QByteArray());
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name) : m_messenger(messenger), m_name(std::move(name))
{
}

void MethodChannel::invokeMethod(const QString &method, const Value &arguments,
                                 std::function<void(const CallOutcome &)> done) const
{
    if (!m_messenger) {
        if (done)
            done(CallOutcome{});
        return;
    }
    const QByteArray message = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments});
    m_messenger->send(m_name, message, [done](const QByteArray &reply) {
        if (!done)
            return;
        const auto env = StandardMethodCodec::decodeEnvelope(reply);
        CallOutcome outcome;
        switch (env.kind) {
        case StandardMethodCodec::Reply::Kind::Success:
            outcome.kind = CallOutcome::Kind::Success;
            outcome.result = env.result;
            break;
        case StandardMethodCodec::Reply::Kind::Error:
            outcome.kind = CallOutcome::Kind::Error;
            outcome.errorCode = env.errorCode;
            outcome.errorMessage = env.errorMessage.toString();
            break;
        case StandardMethodCodec::Reply::Kind::Malformed:
            outcome.kind = CallOutcome::Kind::Malformed;
            break;
        case StandardMethodCodec::Reply::Kind::NotImplemented:
            outcome.kind = CallOutcome::Kind::NotImplemented;
            break;
        }
        done(outcome);
    });
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(m_name, [handler](const QByteArray &message, const BinaryReply &reply) {
        MethodResult result(reply);
        const auto call = StandardMethodCodec::decodeMethodCall(message);
        if (!call) {
            result.error(QStringLiteral("bad-call"), QStringLiteral("malformed method call"));
            return;
        }
        handler(*call, result);
    });
}

} // namespace quenmar::channels
