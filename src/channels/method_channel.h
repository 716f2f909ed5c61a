#pragma once

#include "channels/messenger.h"
#include "channels/standard_codec.h"

#include <functional>
#include <memory>

namespace quenmar::channels {

// What a method handler answers with. Exactly one answer is sent; a handler that returns
// without answering leaves the caller with the not-implemented answer.
class QUENMAR_CHANNELS_EXPORT MethodResult final
{
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    void success(const Value &result = Value());
    void error(const QString &code, const QString &message = QString(), const Value &details = Value());
    void notImplemented();
    bool answered() const { return m_answered; }
    // For a handler that answers later: the returned result takes over the one answer, and this
    // one counts as answered (its destruction sends nothing).
    std::shared_ptr<MethodResult> defer();

private:
    void answer(const QByteArray &bytes);
    BinaryReply m_reply;
    bool m_answered = false;
};

using MethodCallHandler = std::function<void(const MethodCall &call, MethodResult &result)>;

// The outcome of a call as the caller sees it.
struct CallOutcome
{
    // Malformed: the answer could not be decoded as a method-call answer.
    enum class Kind { Success, Error, NotImplemented, Malformed };
    Kind kind = Kind::NotImplemented;
    Value result;
    QString errorCode;
    QString errorMessage;

    bool ok() const { return kind == Kind::Success; }
    // The value to use: the result, or the empty (null) value for a missing handler,
    // a not-implemented method, a platform error or a malformed answer.
    Value valueOrEmpty() const { return ok() ? result : Value(); }
};

// A named channel on a messenger, using the standard method codec.
class QUENMAR_CHANNELS_EXPORT MethodChannel final
{
public:
    MethodChannel(BinaryMessenger *messenger, QString name);

    const QString &name() const { return m_name; }

    void invokeMethod(const QString &method, const Value &arguments,
                      std::function<void(const CallOutcome &)> done) const;
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

} // namespace quenmar::channels
