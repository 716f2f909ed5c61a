#include "ui/shell/desk_views.h"

#include "core/termpane/terminal_pane_controller.h"
#include "ui/console/machine_view_state.h"
#include "ui/console/pinned_view_state.h"
#include "ui/kit/qz_top_layer.h"

#include <QMetaMethod>
#include <QQuickWindow>

namespace quenmar::ui {

void PaneCommands::copySelection()
{
    if (m_pane)
        m_pane->transfers()->copySelection();
}

void PaneCommands::pasteClipboard()
{
    if (m_pane)
        m_pane->transfers()->pasteClipboard();
}

void PaneCommands::attachImage()
{
    if (m_pane)
        m_pane->transfers()->attachImage();
}

void PaneCommands::attachFiles()
{
    if (m_pane)
        m_pane->transfers()->attachFiles();
}

void PaneCommands::toggleSearch()
{
    if (m_pane)
        m_pane->toggleSearch();
}

void MachineViewCommands::newTerminal()
{
    if (MachineViewState *c = controller())
        c->newTerminal();
}

void MachineViewCommands::closeActive()
{
    MachineViewState *c = controller();
    if (!c)
        return;
    const std::optional<QString> id = c->activeId();
    if (!id || !c->allIds().contains(*id))
        return;
    c->askToClose(*id);
}

void MachineViewCommands::clearFinished()
{
    if (MachineViewState *c = controller())
        c->clearFinished();
}

void MachineViewCommands::nextAttention()
{
    if (MachineViewState *c = controller())
        c->nextAttention();
}

void MachineViewCommands::step(int delta)
{
    if (MachineViewState *c = controller())
        c->step(delta);
}

void MachineViewCommands::selectNth(int n)
{
    if (MachineViewState *c = controller())
        c->selectNth(n);
}

void MachineViewCommands::toggleView()
{
    if (MachineViewState *c = controller())
        c->toggleView();
}

void MachineViewCommands::toggleFiles()
{
    if (MachineViewState *c = controller())
        c->toggleFiles();
}

DeskPane *MachineViewCommands::activePane()
{
    MachineViewState *c = controller();
    m_pane.setPane(c ? c->activePane() : nullptr);
    return m_pane.pane() ? &m_pane : nullptr;
}

void MountedViews::mountMachineView(MachineViewState *controller, bool mounted)
{
    if (mounted)
        m_machine.setController(controller);
    else if (m_machine.controller() == controller)
        m_machine.setController(nullptr);
}

void MountedViews::mountPinnedWall(PinnedViewState *controller, bool mounted)
{
    if (mounted)
        m_wall = controller;
    else if (m_wall == controller)
        m_wall = nullptr;
}

DeskMachineView *MountedViews::machineView()
{
    return m_machine.controller() ? &m_machine : nullptr;
}

DeskPane *MountedViews::pinnedPane()
{
    m_wallPane.setPane(m_wall ? m_wall->activePane() : nullptr);
    return m_wallPane.pane() ? &m_wallPane : nullptr;
}

bool MountedViews::sheetOpen()
{
    QQuickWindow *window = m_window ? m_window->window() : nullptr;
    // The kit's sheets stand in the window's top layer until they have closed.
    return window && QzSheetHostBase::openIn(window->contentItem());
}

QQuickItem *MountedViews::focusedText() const
{
    QQuickWindow *window = m_window ? m_window->window() : nullptr;
    QQuickItem *item = window ? window->activeFocusItem() : nullptr;
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) ? item : nullptr;
}

void MountedViews::callFocused(const char *signature)
{
    QQuickItem *item = focusedText();
    if (!item)
        return;
    // TextInput and TextEdit are Qt's own types with no public C++ header: their documented
    // editing methods are reached through the meta-object, and only a method of exactly that
    // signature, without a result, is called.
    const QMetaObject *meta = item->metaObject();
    const int index = meta->indexOfMethod(signature);
    if (index < 0)
        return;
    const QMetaMethod method = meta->method(index);
    if (method.returnMetaType() == QMetaType::fromType<void>() && method.access() == QMetaMethod::Public)
        method.invoke(item);
}

} // namespace quenmar::ui
