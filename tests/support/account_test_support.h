#pragma once

// Small helpers shared by the account tests and the tests of the screens over the account:
// running a task to its outcome as the user would read it, and a passkey platform that records
// the documents it was handed.

#include "support/await_task.h"

#include "core/account/passkey_authenticator.h"
#include "ui/logic/human_error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace quenmar::testing {

// "ok", or the sentence humanError makes of the failure.
inline QString outcomeText(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
        return QStringLiteral("ok");
    } catch (...) {
        return humanError(std::current_exception());
    }
}

// The same for a task with a value, which lands in `value` on success.
template<typename T>
QString outcomeText(QCoro::Task<T> task, std::optional<T> &value)
{
    try {
        value = awaitTask(std::move(task));
        return QStringLiteral("ok");
    } catch (...) {
        return humanError(std::current_exception());
    }
}

// The same when the value does not matter.
template<typename T>
QString outcomeText(QCoro::Task<T> task)
{
    std::optional<T> ignored;
    return outcomeText(std::move(task), ignored);
}

// A passkey platform that answers with a canned answer or fails, recording every document.
class RecordingPasskeyPlatform final : public PasskeyPlatform
{
public:
    QByteArray answer;
    std::exception_ptr failure;
    QList<QByteArray> documents;

    QCoro::Task<QByteArray> registerCredential(QByteArray document) override { return respond(document); }
    QCoro::Task<QByteArray> authenticate(QByteArray document) override { return respond(document); }

private:
    QCoro::Task<QByteArray> respond(QByteArray document)
    {
        documents << document;
        if (failure)
            std::rethrow_exception(failure);
        // A copy: the task's result is moved out of what co_return names, and the canned
        // answer must serve the next call too.
        co_return QByteArray(answer);
    }
};

} // namespace quenmar::testing
