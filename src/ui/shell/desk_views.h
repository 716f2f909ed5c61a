#pragma once

// What the console's commands reach in its window: the machine view and the pinned wall while
// they are mounted, the window's keyboard focus and its open sheets.
//
// A view registers itself when it is made and deregisters when it goes; both are held through
// QPointer, so a view (or its controller) that goes without a word is simply not there. The
// commands act on the controllers, except "Close Session", which goes through the view so that
// the kit's confirmation asks before a running process ends. UI thread only.

#include "ui/shell/desktop_shell_controller.h"

#include <QPointer>
#include <QQuickItem>

namespace quenmar::termpane {
class TerminalPaneController;
}

namespace quenmar::ui {

class MachineViewState;
class PinnedViewState;

// A terminal pane's editing commands; nothing once the pane has gone.
class PaneCommands final : public DeskPane
{
public:
    void setPane(termpane::TerminalPaneController *pane) { m_pane = pane; }
    termpane::TerminalPaneController *pane() const { return m_pane; }
    void copySelection() override;
    void pasteClipboard() override;
    void attachImage() override;
    void attachFiles() override;
    void toggleSearch() override;

private:
    QPointer<termpane::TerminalPaneController> m_pane;
};

// The mounted machine view's commands.
class MachineViewCommands final : public DeskMachineView
{
public:
    // The mounted view's controller; its view closes a pane with the confirmation.
    void setController(MachineViewState *controller) { m_controller = controller; }
    MachineViewState *controller() const { return m_controller; }

    void newTerminal() override;
    void closeActive() override;
    void clearFinished() override;
    void nextAttention() override;
    void step(int delta) override;
    void selectNth(int n) override;
    void toggleView() override;
    void toggleFiles() override;
    DeskPane *activePane() override;

private:
    QPointer<MachineViewState> m_controller;
    PaneCommands m_pane;
};

class MountedViews final : public DeskSurface
{
public:
    // Any item of the window (its focus and sheets are the window's).
    void setWindowItem(QQuickItem *item) { m_window = item; }
    // A view made (true) or going (false); a view that is not the registered one is ignored
    // when it goes.
    void mountMachineView(MachineViewState *controller, bool mounted);
    void mountPinnedWall(PinnedViewState *controller, bool mounted);

    DeskMachineView *machineView() override;
    DeskPane *pinnedPane() override;
    bool textInputFocused() override { return focusedText() != nullptr; }
    bool sheetOpen() override;
    void copyText() override { callFocused("copy()"); }
    void pasteText() override { callFocused("paste()"); }

private:
    QQuickItem *focusedText() const;
    // Calls the focused text item's method of that normalised signature ("copy()").
    void callFocused(const char *signature);

    QPointer<QQuickItem> m_window;
    MachineViewCommands m_machine;
    QPointer<PinnedViewState> m_wall;
    PaneCommands m_wallPane;
};

} // namespace quenmar::ui
