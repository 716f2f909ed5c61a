#pragma once

// The desktop console's state at "/machines": which place or machine is shown, the one
// navigation operation, the menu commands and where each one goes, the "Go to" entries, the
// terminal font size steps, and the badge of waiting sessions.
//
// One controller lives while the location's path is "/machines"; each new location on that
// path comes through fromLocation(), which is idempotent, so the router's echo of a go()
// changes nothing. go() replaces the location (the desktop has no back); a session change
// reported by the machine view replaces it only when the session differs.
//
// The menus travel to the host on "quenmar/menu": "set" with the item list when the
// controller starts, "set" with an empty list when it goes; the host answers a choice with
// "select" {"id"}. The badge goes on "quenmar/badge", only when the count changes (the first
// count always), and is cleared ("set" with no value) when the controller goes (sign-out,
// leaving the console).
//
// UI thread only. Every seam may be empty; a command whose target is missing does nothing.
// Store and channel calls are fire-and-forget: their failures change nothing.

#include "channels/value.h"
#include "core/storage/key_value_store.h"
#include "ui/logic/console_menus.h"
#include "ui/logic/desk_shell_rules.h"
#include "ui/logic/quenmar_router.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace quenmar::channels {
class BinaryMessenger;
}

namespace quenmar::ui {

// A terminal pane that editing commands go to.
class DeskPane
{
public:
    virtual ~DeskPane() = default;
    virtual void copySelection() = 0;
    virtual void pasteClipboard() = 0;
    virtual void attachImage() = 0;
    virtual void attachFiles() = 0;
    virtual void toggleSearch() = 0;
};

// The machine view's commands, while it is mounted.
class DeskMachineView
{
public:
    virtual ~DeskMachineView() = default;
    virtual void newTerminal() = 0;
    virtual void closeActive() = 0;
    virtual void clearFinished() = 0;
    virtual void nextAttention() = 0;
    virtual void step(int delta) = 0;
    virtual void selectNth(int n) = 0;
    virtual void toggleView() = 0;
    virtual void toggleFiles() = 0;
    // The focused terminal pane, or null.
    virtual DeskPane *activePane() = 0;
};

// What the window shows in front of the console: the mounted views, the keyboard focus and
// any sheet. The QML side fills it; tests record.
class DeskSurface
{
public:
    virtual ~DeskSurface() = default;
    virtual DeskMachineView *machineView() = 0;
    // The pinned wall's focused pane while the wall is mounted, else null.
    virtual DeskPane *pinnedPane() = 0;
    virtual bool textInputFocused() = 0;
    virtual bool sheetOpen() = 0;
    // Copy and paste in the focused text input.
    virtual void copyText() = 0;
    virtual void pasteText() = 0;
};

struct DesktopShellSeams
{
    Navigator *navigator = nullptr;
    channels::BinaryMessenger *messenger = nullptr;
    std::shared_ptr<KeyValueStore> store;
    // The terminal font size (points) and its setter.
    std::function<double()> fontSize;
    std::function<void(double)> setFontSize;
    // Work started once when the console is first shown (not awaited).
    std::function<void()> loadMachines;
    std::function<void()> syncPush;
    // The connected machines, in list order.
    std::function<QStringList()> connected;
    // Sheets: new session (the machine preselected, or none; the connected machines), add a
    // machine, and "Go to" with the console's own entries.
    std::function<void(std::optional<QString>, QStringList)> showNewSession;
    std::function<void()> showAddMachine;
    std::function<void(QList<DeskJumpEntry>)> showJump;
    // The theme as drawn, and the switch to the other one.
    std::function<bool()> dark;
    std::function<void(bool dark)> setDark;
};

class DesktopShellController final : public QObject
{
    Q_OBJECT

public:
    static const QString kMenuChannel; // "quenmar/menu"

    explicit DesktopShellController(DesktopShellSeams seams, QObject *parent = nullptr);
    ~DesktopShellController() override;

    // The window side; may be null (nothing mounted, nothing focused).
    void setSurface(DeskSurface *surface) { m_surface = surface; }

    // First showing: machines, push, the stored font size, the menus; then the location.
    void start(const DeskQuery &query);
    // A location on "/machines" (also the router's echo of go()).
    void fromLocation(const DeskQuery &query);

    const DeskState &state() const { return m_state; }
    // The one navigation; replaces the location.
    void go(const DeskGo &go);
    // The machine view selected another session.
    void sessionChanged(const QString &sessionId);
    // Runs a menu command, a key or a "Go to" entry in the state of this moment.
    void run(DeskCommand command);
    void newSession(const std::optional<QString> &machineId = std::nullopt);
    void goTo();
    void bumpFont(int delta);
    // The fleet's count of waiting sessions changed (or was first read).
    void setWaiting(int waiting);
    // Where a command would go now.
    CommandRoute routeOf(DeskCommand command) const;

Q_SIGNALS:
    void stateChanged();

private:
    void apply(const DeskState &next);
    void sendBadge(std::optional<int> count);
    void sendMenus(bool shown);
    DeskFocus focus() const;
    DeskPane *activePane() const;

    DesktopShellSeams m_seams;
    DeskSurface *m_surface = nullptr;
    DeskState m_state;
    BadgeFollower m_badge;
    bool m_started = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The menu table as the host reads it: a list of maps {id, label, menu, group, submenu,
// sequences, autoRepeat}.
channels::Value consoleMenuPayload();

} // namespace quenmar::ui
