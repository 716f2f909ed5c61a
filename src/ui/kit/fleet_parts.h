#pragma once

// The parts the fleet's lists share, on the C++ side: the look of a status word in a token
// set, the stale banner's age line and refresh, and the workspace unlock row with the state of
// its sheet. The QML views (StatusWord, QzStaleBanner, WorkspacesUnlockRow,
// WorkspacesUnlockSheet) only lay these out.
//
// The view models are made in C++ with what they need of the application (the clock, the
// machine list's refresh, the unlocker) and handed to their views; use them on the GUI thread.

#include "core/async/clock.h"
#include "core/sync/workspace_unlocker.h"
#include "ui/kit/qz_tokens.h"
#include "ui/view_model/view_model.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace quenmar::ui {

// The session statuses as the views name them, in the order of SessionStatus.
class QzStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("QzStatus only carries the status names")

public:
    enum Status { Running, Waiting, Done, Crashed };
    Q_ENUM(Status)
};

// How a status shows in a token set: the word, and either the "needs you" stamp or a dot,
// filled or a ring, in the colour that the dot and the word share.
class QzStatusLook
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString word MEMBER word CONSTANT)
    Q_PROPERTY(bool stamp MEMBER stamp CONSTANT)
    Q_PROPERTY(bool filled MEMBER filled CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)

public:
    QString word;
    bool stamp = false;
    bool filled = false;
    QColor color;

    // `status` is a QzStatus::Status; an unknown value reads as Done.
    static QzStatusLook of(int status, bool shell, const QzTokens &tokens);
};

// The banner that says the machine list may be out of date. It sets no timer: the age is read
// from the clock whenever the view asks for the line. `refreshing` is the action's busy flag,
// so a second "Refresh" while one runs does nothing; the banner shows no error of its own.
class QzStaleBannerModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the clock and the machine list's refresh.")
    Q_PROPERTY(bool refreshing READ busy NOTIFY busyChanged)

public:
    // Fetches the machine list again; it may outlive the banner.
    using Refresh = std::function<QCoro::Task<>()>;

    // `clock` must outlive the banner.
    QzStaleBannerModel(Clock &clock, Refresh refresh, QObject *parent = nullptr);

    // "This may be out of date — last updated <ago> ago." for the last good list at `atMs`
    // (milliseconds since the epoch, 0 when there is none), aged by the clock now.
    Q_INVOKABLE QString line(double atMs) const;
    static QString lineAt(int64_t atMs, int64_t nowMs);

    // The press on "Refresh": false, doing nothing, while a refresh runs.
    Q_INVOKABLE bool refresh();

private:
    Clock &m_clock;
    Refresh m_refresh;
};

class WorkspacesUnlockSheetModel;

// The row that offers to unlock the account's encrypted workspaces. A tap opens the unlock
// sheet with a new sheet model; when the sheet closes with true the workspaces are loaded
// again, and any other close changes nothing.
class WorkspacesUnlockRowModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the application's unlocker.")

public:
    explicit WorkspacesUnlockRowModel(std::shared_ptr<WorkspaceUnlocker> unlocker, QObject *parent = nullptr);

    // "Workspaces locked — tap to unlock" without a message, else the message and " Tap to
    // unlock.".
    Q_INVOKABLE static QString text(const QString &message);

    // The model of a sheet about to open. The caller owns it; handed to QML, it belongs to the
    // JavaScript engine and lives as long as the sheet refers to it.
    Q_INVOKABLE quenmar::ui::WorkspacesUnlockSheetModel *newSheet() const;

    // The sheet closed with `result` (true, false, or nothing when dismissed).
    Q_INVOKABLE void sheetClosed(const QVariant &result);

private:
    std::shared_ptr<WorkspaceUnlocker> m_unlocker;
};

// The unlock sheet: idle, busy while an attempt runs, then unlocked (the sheet closes with
// true), or idle again with "Wrong password" or, when the attempt failed, the connection
// sentence; the field keeps the typed text. Each attempt clears the previous error.
//
// The password is copied once, handed to the unlocker, and its characters are zeroed when the
// attempt ends, whichever way it ends; the model keeps nothing of it.
class WorkspacesUnlockSheetModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the unlock row's model.")

public:
    static QString wrongPassword();
    static QString failed();

    explicit WorkspacesUnlockSheetModel(std::shared_ptr<WorkspaceUnlocker> unlocker, QObject *parent = nullptr);

    // Starts an attempt with the password exactly as typed: false, doing nothing, while one
    // runs.
    Q_INVOKABLE bool attempt(const QString &password);

Q_SIGNALS:
    // The key is unlocked: the sheet closes with true.
    void unlocked();

private:
    std::shared_ptr<WorkspaceUnlocker> m_unlocker;
};

} // namespace quenmar::ui
