#include "ui/shell/desktop_shell_controller.h"

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "core/async/spawn.h"
#include "core/host_channel/native_channel.h"
#include "core/native/dock_badge.h"

namespace quenmar::ui {

const QString DesktopShellController::kMenuChannel = channels::kMenuChannel;

namespace {

const QString kFontSizeKey = QStringLiteral("term:fontsize");

// The badge object lives in the task, so a controller that goes meanwhile is no concern.
QCoro::Task<> setBadge(channels::BinaryMessenger *messenger, int count)
{
    DockBadge badge(messenger);
    co_await badge.set(count);
}

QCoro::Task<> setMenus(channels::BinaryMessenger *messenger, channels::Value items)
{
    co_await invokeNativeOrEmpty(messenger, DesktopShellController::kMenuChannel, QStringLiteral("set"), items);
}

QCoro::Task<> writeFontSize(std::shared_ptr<KeyValueStore> store, QString text)
{
    co_await store->write(kFontSizeKey, text);
}

} // namespace

channels::Value consoleMenuPayload()
{
    channels::ValueList items;
    for (const ConsoleMenuItem &item : consoleMenus()) {
        channels::ValueList sequences;
        for (const QString &s : item.linux)
            sequences.emplace_back(s);
        items.emplace_back(channels::ValueMap{
            {channels::Value("id"), channels::Value(deskCommandId(item.command))},
            {channels::Value("label"), channels::Value(item.label)},
            {channels::Value("menu"), channels::Value(item.menu)},
            {channels::Value("group"), channels::Value(int32_t(item.group))},
            {channels::Value("submenu"), channels::Value(item.submenu)},
            {channels::Value("sequences"), channels::Value(sequences)},
            {channels::Value("autoRepeat"), channels::Value(item.autoRepeat)},
        });
    }
    return channels::Value(items);
}

DesktopShellController::DesktopShellController(DesktopShellSeams seams, QObject *parent)
    : QObject(parent), m_seams(std::move(seams))
{
}

DesktopShellController::~DesktopShellController()
{
    *m_alive = false;
    if (!m_started)
        return;
    if (m_seams.messenger) {
        channels::MethodChannel(m_seams.messenger, kMenuChannel).setMethodCallHandler({});
        sendMenus(false);
    }
    // Sign-out or another place: the next account or screen never sees this count.
    sendBadge(0);
}

void DesktopShellController::start(const DeskQuery &query)
{
    if (m_started) {
        fromLocation(query);
        return;
    }
    m_started = true;
    if (m_seams.loadMachines)
        m_seams.loadMachines();
    if (m_seams.syncPush)
        m_seams.syncPush();
    if (m_seams.store && m_seams.setFontSize) {
        auto alive = m_alive;
        auto store = m_seams.store;
        auto set = m_seams.setFontSize;
        async::spawn(
            [](std::shared_ptr<KeyValueStore> store, std::shared_ptr<bool> alive,
               std::function<void(double)> set) -> QCoro::Task<> {
                const std::optional<QString> text = co_await store->read(kFontSizeKey);
                if (!*alive)
                    co_return;
                if (const auto size = storedFontSize(text))
                    set(*size);
            }(store, alive, set),
            async::ignoreError);
    }
    if (m_seams.messenger) {
        QPointer<DesktopShellController> self(this);
        channels::MethodChannel(m_seams.messenger, kMenuChannel)
            .setMethodCallHandler([self](const channels::MethodCall &call, channels::MethodResult &result) {
                if (call.method != QLatin1String("select")) {
                    result.notImplemented();
                    return;
                }
                const DeskCommand command = deskCommandFromId(call.arguments[QStringLiteral("id")].toString());
                result.success();
                if (self && command != DeskCommand::none)
                    self->run(command);
            });
        sendMenus(true);
    }
    fromLocation(query);
}

void DesktopShellController::fromLocation(const DeskQuery &query)
{
    apply(applyDeskQuery(m_state, query));
}

void DesktopShellController::apply(const DeskState &next)
{
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT stateChanged();
}

void DesktopShellController::go(const DeskGo &go)
{
    const QString location = deskGoLocation(m_state, go);
    apply(applyDeskGo(m_state, go));
    if (m_seams.navigator)
        m_seams.navigator->go(location);
}

void DesktopShellController::sessionChanged(const QString &sessionId)
{
    if (!m_state.machine || m_state.session == sessionId)
        return;
    // Recorded without a new showing; the location follows.
    m_state.session = sessionId;
    if (m_seams.navigator)
        m_seams.navigator->go(deskStateLocation(m_state));
}

void DesktopShellController::newSession(const std::optional<QString> &machineId)
{
    if (m_seams.showNewSession)
        m_seams.showNewSession(machineId ? machineId : m_state.machine,
                               m_seams.connected ? m_seams.connected() : QStringList());
}

void DesktopShellController::goTo()
{
    if (!m_seams.showJump)
        return;
    const bool viewShown = m_surface && m_surface->machineView();
    m_seams.showJump(deskJumpEntries(m_state, viewShown, m_seams.dark && m_seams.dark()));
}

void DesktopShellController::bumpFont(int delta)
{
    const FontStep step = quenmar::bumpFont(m_seams.fontSize ? m_seams.fontSize() : 13.0, delta);
    if (m_seams.setFontSize)
        m_seams.setFontSize(step.size);
    if (m_seams.store)
        async::spawn(writeFontSize(m_seams.store, step.stored), async::ignoreError);
}

void DesktopShellController::setWaiting(int waiting)
{
    sendBadge(m_badge.next(waiting));
}

void DesktopShellController::sendBadge(std::optional<int> count)
{
    if (count && m_seams.messenger)
        async::spawn(setBadge(m_seams.messenger, *count), async::ignoreError);
}

void DesktopShellController::sendMenus(bool shown)
{
    async::spawn(setMenus(m_seams.messenger, shown ? consoleMenuPayload() : channels::Value(channels::ValueList{})),
                 async::ignoreError);
}

DeskPane *DesktopShellController::activePane() const
{
    if (!m_surface)
        return nullptr;
    if (DeskMachineView *view = m_surface->machineView()) {
        if (DeskPane *pane = view->activePane())
            return pane;
    }
    return m_surface->pinnedPane();
}

DeskFocus DesktopShellController::focus() const
{
    DeskFocus f;
    f.machineView = m_surface && m_surface->machineView();
    f.activePane = activePane() != nullptr;
    f.textInputFocused = m_surface && m_surface->textInputFocused();
    f.sheetOpen = m_surface && m_surface->sheetOpen();
    return f;
}

CommandRoute DesktopShellController::routeOf(DeskCommand command) const
{
    return routeCommand(command, focus());
}

void DesktopShellController::run(DeskCommand command)
{
    switch (routeOf(command)) {
    case CommandRoute::ignore:
        return;
    case CommandRoute::textInput:
        if (command == DeskCommand::copy)
            m_surface->copyText();
        else
            m_surface->pasteText();
        return;
    case CommandRoute::pane: {
        DeskPane *pane = activePane();
        switch (command) {
        case DeskCommand::copy:
            pane->copySelection();
            break;
        case DeskCommand::paste:
            pane->pasteClipboard();
            break;
        case DeskCommand::pasteImage:
            pane->attachImage();
            break;
        case DeskCommand::attachFiles:
            pane->attachFiles();
            break;
        case DeskCommand::find:
            pane->toggleSearch();
            break;
        default:
            break;
        }
        return;
    }
    case CommandRoute::machineView: {
        DeskMachineView *view = m_surface->machineView();
        if (const int n = deskCommandNth(command)) {
            view->selectNth(n);
            return;
        }
        switch (command) {
        case DeskCommand::newTerminal:
            view->newTerminal();
            break;
        case DeskCommand::closeSession:
            view->closeActive();
            break;
        case DeskCommand::clearFinished:
            view->clearFinished();
            break;
        case DeskCommand::nextAttention:
            view->nextAttention();
            break;
        case DeskCommand::nextSession:
            view->step(1);
            break;
        case DeskCommand::previousSession:
            view->step(-1);
            break;
        case DeskCommand::singleOrGrid:
            view->toggleView();
            break;
        case DeskCommand::files:
            view->toggleFiles();
            break;
        default:
            break;
        }
        return;
    }
    case CommandRoute::shell:
        break;
    }
    switch (command) {
    case DeskCommand::settings:
        go(DeskGo{desk_place::settings, {}, {}, {}});
        break;
    case DeskCommand::agents:
        go(DeskGo{desk_place::agents, {}, {}, {}});
        break;
    case DeskCommand::machines:
        go(DeskGo{desk_place::machines, {}, {}, {}});
        break;
    case DeskCommand::pinned:
        go(DeskGo{desk_place::pinned, {}, {}, {}});
        break;
    case DeskCommand::newSession:
    case DeskCommand::newTerminal:
        newSession();
        break;
    case DeskCommand::goTo:
        goTo();
        break;
    case DeskCommand::biggerText:
        bumpFont(1);
        break;
    case DeskCommand::smallerText:
        bumpFont(-1);
        break;
    case DeskCommand::addMachine:
        if (m_seams.showAddMachine)
            m_seams.showAddMachine();
        break;
    case DeskCommand::toggleTheme:
        if (m_seams.setDark)
            m_seams.setDark(!(m_seams.dark && m_seams.dark()));
        break;
    default:
        break;
    }
}

} // namespace quenmar::ui
