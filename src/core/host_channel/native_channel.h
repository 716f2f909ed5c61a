#pragma once

#include "channels/method_channel.h"
#include "core/errors/errors.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quenmar {

// A native channel answered something the caller cannot read: a reply that is not a method
// answer at all, or a value of the wrong type.
class NativeChannelError final : public Error
{
public:
    NativeChannelError(QString channel, QString method, QString problem)
        : m_channel(std::move(channel)), m_method(std::move(method)), m_problem(std::move(problem))
    {
    }
    QString typeName() const override { return QStringLiteral("NativeChannelError"); }
    QString toString() const override
    {
        return QStringLiteral("NativeChannelError: %1 %2: %3").arg(m_channel, m_method, m_problem);
    }

private:
    QString m_channel;
    QString m_method;
    QString m_problem;
};

// Calls a method on one of the host's named channels and answers how the host answered. The
// host answers every call on the UI thread; with no messenger the outcome is not-implemented.
QCoro::Task<channels::CallOutcome> callNative(channels::BinaryMessenger *messenger, QString channel, QString method,
                                              channels::Value arguments = channels::Value());

// Calls a method and folds every failure (a missing handler, a method the host does not
// implement, a platform error, a malformed answer) into the empty (null) result, so the
// application runs unchanged where the host lacks a channel.
QCoro::Task<channels::Value> invokeNative(channels::BinaryMessenger *messenger, QString channel, QString method,
                                          channels::Value arguments = channels::Value());

// Calls a method for a caller that must never fail because the host lacks it: a missing
// handler, a not-implemented method or a platform error give nullopt (the empty result); a
// malformed answer raises NativeChannelError.
QCoro::Task<std::optional<channels::Value>> invokeNativeOrEmpty(channels::BinaryMessenger *messenger, QString channel,
                                                                QString method,
                                                                channels::Value arguments = channels::Value());

} // namespace quenmar
