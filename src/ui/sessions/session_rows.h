#pragma once

// The session row and the session actions sheet on the C++ side.
//
// SessionRowData is what one QzSessionRow shows, made from a machine's SessionView and its
// workspace. SessionsViewModel serves every row of a list: the mute and pin marks (re-read when
// either changes), the age of the last line, the press gesture and the actions sheet. The sheet
// is a SessionActionsSheetModel holding a snapshot of the session (ids, title, marks,
// workspaces) taken when it opens: everything it runs after it has closed uses that snapshot
// and never the row, which may be gone by then. A failure toast goes to the view that opened
// the sheet only while that view still exists.
//
// UI thread only.

#include "core/async/clock.h"
#include "core/session/session_model.h"
#include "core/sync/workspace_doc.h"
#include "ui/logic/session_actions.h"
#include "ui/sessions/session_backend.h"
#include "ui/view_model/view_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::ui {

// One row's values.
class SessionRowData
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString machineId MEMBER machineId CONSTANT)
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int status READ status CONSTANT)
    Q_PROPERTY(bool shell READ shell CONSTANT)
    Q_PROPERTY(QString crashLine READ crash CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)
    Q_PROPERTY(bool previewIsUser READ previewIsUser CONSTANT)
    Q_PROPERTY(QString machineLabel MEMBER machineLabel CONSTANT)
    Q_PROPERTY(bool hasWorkspace READ hasWorkspace CONSTANT)
    Q_PROPERTY(QString workspaceName READ workspaceName CONSTANT)
    Q_PROPERTY(QString workspaceColor READ workspaceColorText CONSTANT)
    Q_PROPERTY(bool finished READ finished CONSTANT)

public:
    QString machineId;
    SessionViewPtr view;
    QString machineLabel; // empty: not shown
    std::optional<Workspace> workspace;
    QList<Workspace> workspaces; // offered for moving

    static SessionRowData of(QString machineId, SessionViewPtr view, QString machineLabel = QString(),
                             std::optional<Workspace> workspace = std::nullopt, QList<Workspace> workspaces = {});

    QString sessionId() const;
    QString title() const;
    int status() const; // a QzStatus::Status
    bool shell() const;
    QString crash() const;
    QString preview() const;
    bool previewIsUser() const;
    bool hasWorkspace() const { return workspace.has_value(); }
    QString workspaceName() const { return workspace ? workspace->name : QString(); }
    QString workspaceColorText() const { return workspace ? workspace->color : QString(); }
    bool finished() const;

    friend bool operator==(const SessionRowData &a, const SessionRowData &b)
    {
        return a.machineId == b.machineId && a.view == b.view && a.machineLabel == b.machineLabel
            && a.workspace == b.workspace && a.workspaces == b.workspaces;
    }
};

// A press on a row: a tap, or a hold of 500 ms (the long press), timed by the clock.
class PressGesture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by SessionsViewModel.press().")

public:
    static constexpr std::chrono::milliseconds kHold{500};
    PressGesture(Clock &clock, QObject *parent = nullptr);

    Q_INVOKABLE void press();
    // The press ended: true when it was a tap (released before the hold fired).
    Q_INVOKABLE bool release();
    // The press was taken by something else (a scroll): neither a tap nor a hold.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void held();

private:
    Clock &m_clock;
    TimerHandle m_timer;
    bool m_pressed = false;
    bool m_held = false;
};

// What the actions sheet offers and runs. Built either from a session and the application
// (SessionsViewModel::actions) or from a caller's own actions (the terminal screen).
struct SessionActionsParams
{
    QString title;
    bool muted = false;
    bool pinned = false;
    std::function<void()> onDismiss;       // a finished session: removal from the list
    std::function<void(bool)> onMute;      // the new muted flag
    std::function<void(QString)> onRename; // the new name, trimmed and not empty
    std::function<void()> onStop;
    std::function<void()> onFind;
    std::function<void()> onPin;
    std::function<void(std::optional<QString>)> onMove; // a workspace id, or none to take it out
    std::optional<QString> workspaceId;
    QList<Workspace> workspaces;
};

// One row of the move sheet: a workspace the session can go to, and whether it is in it now.
class SessionMoveRow
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool current MEMBER current CONSTANT)

public:
    QString id;
    QString name;
    bool current = false;

    friend bool operator==(const SessionMoveRow &, const SessionMoveRow &) = default;
};

class SessionActionsSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by SessionsViewModel.actions().")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(QList<quenmar::ui::SessionMoveRow> moveRows READ moveRows CONSTANT)
    Q_PROPERTY(bool hasWorkspace READ hasWorkspace CONSTANT)

public:
    explicit SessionActionsSheetModel(SessionActionsParams params, QObject *parent = nullptr);

    QString title() const { return m_params.title; }
    // A QzMenuRow per row, in order; its id is the key choose() takes.
    QVariantList rows() const;
    // One per workspace, in the given order.
    QList<SessionMoveRow> moveRows() const;
    bool hasWorkspace() const { return m_params.workspaceId.has_value(); }

    // Runs the row of `key` after the sheet has closed. Answers the follow-up sheet to open
    // ("move", "rename" or "stop", whose own choice comes back through move(), rename() and
    // stop()), or "" when the action ran. An unknown key does nothing.
    Q_INVOKABLE QString choose(const QString &key);
    // The rename sheet closed with `typed`: a non-empty trimmed name renames.
    Q_INVOKABLE void rename(const QString &typed);
    // The stop confirmation was confirmed.
    Q_INVOKABLE void stop();
    // The move sheet's choice: a workspace id, or "" to take the session out of its workspace.
    Q_INVOKABLE void move(const QString &workspaceId);

    const QList<SessionActionRow> &actionRows() const { return m_rows; }

private:
    SessionActionsParams m_params;
    QList<SessionActionRow> m_rows;
};

// Shows a four-second toast in the window of `caller`.
using Toaster = std::function<void(QObject *caller, const QString &message)>;
// The kit's toast (QzKit::showToast) in the window of `caller`, an item.
void kitToast(QObject *caller, const QString &message);

class SessionsViewModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the application's session backend.")
    Q_PROPERTY(int marks READ marks NOTIFY marksChanged)

public:
    SessionsViewModel(std::shared_ptr<SessionBackend> backend, Clock &clock, Toaster toaster = kitToast,
                      QObject *parent = nullptr);

    // Grows on every change of the mutes or pins: bindings that read it re-read the marks.
    int marks() const { return m_marks; }

    // Muted by the loaded mute store (not while it loads); pinned by the loaded pins.
    Q_INVOKABLE bool muted(const quenmar::ui::SessionRowData &row) const;
    Q_INVOKABLE bool pinned(const quenmar::ui::SessionRowData &row) const;
    // The age of the last chat line now, empty without one.
    Q_INVOKABLE QString age(const quenmar::ui::SessionRowData &row) const;
    Q_INVOKABLE QColor workspaceColor(const QString &text, const QColor &fallback) const;
    // A press gesture that ends with `owner`.
    Q_INVOKABLE quenmar::ui::PressGesture *press(QObject *owner) const;

    // The actions sheet of a row, with the mutes and pins read now. `caller` is the view that
    // opens it: toasts go to its window while it exists. The sheet's model belongs to the
    // JavaScript engine when handed to QML.
    Q_INVOKABLE quenmar::ui::SessionActionsSheetModel *actions(const quenmar::ui::SessionRowData &row,
                                                               QObject *caller) const;
    SessionActionsParams actionParams(const SessionRowData &row, QObject *caller) const;

Q_SIGNALS:
    void marksChanged();

private:
    std::shared_ptr<SessionBackend> m_backend;
    Clock &m_clock;
    Toaster m_toaster;
    int m_marks = 0;
};

} // namespace quenmar::ui
