#pragma once

// The operations that start, close and restart remote sessions for the console's views, and
// tell the user when one fails. One object per view that offers them: a toast or a navigation
// is given only while the object (and so its view) lives; what was sent to a machine is not
// undone when it goes.
//
// A session that is not finished is closed only after the user confirmed; the confirmation is
// the view's (the kit's destructive confirmation, whose button does not take the focus, so an
// Enter meant for the terminal cannot end a process). UI thread only.

#include "core/api/records.h"
#include "core/session/session_model.h"
#include "ui/sessions/new_session_model.h"
#include "ui/sessions/session_backend.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

struct SessionOpsServices
{
    std::shared_ptr<SessionBackend> backend;
    // The machine's engine, then its start command for that id.
    std::function<QCoro::Task<>(QString machineId, QString sessionId, QString cmd, QString cwd)> start;
    // "s-" and six of [a-z0-9].
    std::function<QString()> newId;
    // The view of a session as the client knows it now, or null.
    std::function<SessionViewPtr(const QString &machineId, const QString &sessionId)> viewOf;
    // The machines that can take a session now.
    std::function<QList<Machine>()> machines;
    // The "New session" sheet's model for those machines; its start action is given.
    std::function<NewSessionSheetModel *(QList<Machine> machines, std::optional<QString> machineId,
                                         std::function<void(QString, QString, QString)> start)>
        newSessionSheet;
};

class SessionOperations : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the application's session services.")

public:
    explicit SessionOperations(SessionOpsServices services, QObject *parent = nullptr);

    static QString startFailed()
    {
        return QStringLiteral("Could not start the session — check the machine and try again.");
    }
    static QString noMachine() { return QStringLiteral("No machine is online right now."); }

    // A new session on the machine, put into the workspace unless it is "__all__". Nothing on
    // failure (after the toast).
    QCoro::Task<std::optional<QString>> startShell(QString machineId, QString workspaceId, QString cmd = {},
                                                   QString cwd = {});
    // Stops a running or waiting session (only when `confirmed`), dismisses a finished one, and
    // forgets its pin. True when it was stopped or dismissed.
    QCoro::Task<bool> closeSession(QString machineId, SessionViewPtr view, bool confirmed);
    // A finished session started again with its command, name, workspace and pin.
    QCoro::Task<std::optional<QString>> startAgain(QString machineId, SessionViewPtr view,
                                                   std::optional<QString> workspaceId);

    // For the views. A close of an unfinished session asks first: closeNeedsConfirm, then the
    // confirmation with closeTitle / closeMessage / "Close session", then close(..., true).
    Q_INVOKABLE bool closeNeedsConfirm(const QString &machineId, const QString &sessionId) const;
    Q_INVOKABLE QString closeTitle(const QString &machineId, const QString &sessionId) const;
    Q_INVOKABLE static QString closeMessage() { return QStringLiteral("This ends the process running in it."); }
    Q_INVOKABLE void close(const QString &machineId, const QString &sessionId, bool confirmed);
    Q_INVOKABLE void restart(const QString &machineId, const QString &sessionId, const QString &workspaceId);
    Q_INVOKABLE void newShell(const QString &machineId, const QString &workspaceId);
    // The "New session" sheet's model preselecting `machineId` (may be empty), or null after the
    // toast when no machine can take a session. QML owns the model.
    Q_INVOKABLE quenmar::ui::NewSessionSheetModel *newSessionSheet(const QString &machineId);

Q_SIGNALS:
    void toast(const QString &text);
    // A session started from the "New session" sheet: the sheet closes, the session opens.
    void newSessionStarting();
    void openSession(const QString &machineId, const QString &sessionId);
    // A session this object started (for views that show it right away).
    void started(const QString &machineId, const QString &sessionId);

private:
    SessionOpsServices m_s;
};

std::unique_ptr<SessionOperations> makeSessionOperations(state::Container &container);

} // namespace quenmar::ui
