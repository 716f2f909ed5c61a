#include "ui/panes/terminal_screen_model.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/chat_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"
#include "core/appstate/sync_providers.h"
#include "core/async/spawn.h"
#include "core/prefs/look_prefs.h"
#include "core/prefs/wallpaper.h"
#include "core/termpane/terminal_pane_controller.h"
#include "ui/logic/remote_name.h"
#include "ui/logic/status_word.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quenmar::ui {

namespace {

QString endText(const SessionView &view)
{
    if (view.status() == SessionStatus::done)
        return QStringLiteral("This session has ended.");
    const std::optional<int64_t> code = view.exitCode();
    if (code && *code != 0)
        return QStringLiteral("This session exited with an error (code %1).").arg(*code);
    return QStringLiteral("This session exited with an error.");
}

} // namespace

TerminalScreenFace terminalScreenFace(const TerminalScreenInputs &in)
{
    TerminalScreenFace f;
    const SessionView *view = in.view.get();
    if (in.blocked)
        f.mode = SessionViewMode::terminal;
    else if (in.listed)
        f.mode = resolveSessionView(in.chatSupported, in.remembered, view);
    else
        f.mode = in.remembered.value_or(SessionViewMode::terminal);
    f.tabs = !in.blocked && (!in.listed || sessionCanChat(view));
    f.attachWanted = in.listed && f.mode == SessionViewMode::terminal;
    f.title = view ? shownName(view->displayName()) : in.sessionId;
    const QString label = shownName(in.machineLabel);
    if (!view || view->status() == SessionStatus::waiting)
        f.subtitle = label;
    else
        f.subtitle = label + QStringLiteral("  ·  ") + StatusWord::word(view->status(), view->unmonitored());
    f.red = view && view->status() == SessionStatus::waiting;
    const bool finished = view && (view->status() == SessionStatus::done || view->status() == SessionStatus::crashed);
    if (finished && !in.blocked)
        f.endLine = endText(*view) + QStringLiteral(" Nothing typed here reaches the machine.");
    if (view && view->unmonitored() && !in.blocked && !in.altScreen)
        f.launches = in.agents;
    if (in.loading)
        f.reconnecting = f.mode == SessionViewMode::chat
            ? QStringLiteral("Reconnecting. This is the conversation as it was last read.")
            : QStringLiteral("Reconnecting…");
    return f;
}

TerminalScreenModel::TerminalScreenModel(termpane::TerminalPaneController *pane, Ops ops, QObject *parent)
    : ViewModel(parent), m_pane(pane), m_ops(std::move(ops))
{
    m_in.sessionId = pane->sessionId();
    m_in.machineLabel = pane->machineId();
    const auto follow = [this] {
        m_in.blocked = m_pane->blocked();
        m_in.altScreen = m_pane->altScreen();
        rebuild();
    };
    connect(pane, &termpane::TerminalPaneController::blockedChanged, this, follow);
    connect(pane, &termpane::TerminalPaneController::altScreenChanged, this, follow);
    follow();
}

void TerminalScreenModel::setLaunches(LaunchBarModel *launches, std::function<void(const QStringList &)> feed)
{
    m_launches = launches;
    if (m_launches)
        m_launches->setParent(this);
    m_feedLaunches = std::move(feed);
    rebuild();
}

void TerminalScreenModel::setInputs(const TerminalScreenInputs &inputs)
{
    m_in = inputs;
    m_in.blocked = m_pane->blocked();
    m_in.altScreen = m_pane->altScreen();
    rebuild();
}

void TerminalScreenModel::rebuild()
{
    const QStringList launchesBefore = m_face.launches;
    m_face = terminalScreenFace(m_in);
    if (m_feedLaunches && (m_face.launches != launchesBefore || !m_fed)) {
        m_fed = true;
        m_feedLaunches(m_face.launches);
    }
    if (m_face.mode == SessionViewMode::chat && !m_chatView && m_ops.makeChatView) {
        m_chatView = m_ops.makeChatView();
        if (m_chatView)
            m_chatView->setParent(this);
    }
    m_pane->setAttachWanted(m_face.attachWanted);
    Q_EMIT changed();
}

void TerminalScreenModel::chooseTab(int index)
{
    const SessionViewMode wanted = index == 0 ? SessionViewMode::chat : SessionViewMode::terminal;
    if (!m_face.tabs || wanted == m_face.mode)
        return;
    if (m_pane->searchOpen())
        m_pane->toggleSearch();
    if (m_ops.choose)
        m_ops.choose(wanted);
}

void TerminalScreenModel::setLook(const Look &look)
{
    if (look == m_look)
        return;
    m_look = look;
    Q_EMIT lookChanged();
}

void TerminalScreenModel::setStoredFontSize(const std::optional<QString> &stored)
{
    bool ok = false;
    const double size = stored ? stored->trimmed().toDouble(&ok) : 0.0;
    if (!ok || !std::isfinite(size))
        return;
    Look look = m_look;
    look.fontSize = clampFontSize(size);
    setLook(look);
}

void TerminalScreenModel::storeFontSize(double size)
{
    if (!std::isfinite(size))
        return;
    Look look = m_look;
    look.fontSize = clampFontSize(size);
    setLook(look);
    if (m_ops.storeFontSize)
        m_ops.storeFontSize(fontSizeText(look.fontSize));
}

QString TerminalScreenModel::fontSizeText(double size)
{
    return QString::number(size, 'f', 1);
}

void TerminalScreenModel::followResumes(state::Container &container)
{
    QPointer<termpane::TerminalPaneController> pane(m_pane);
    watch(
        container, appstate::resumeTickProvider,
        [pane](int) {
            if (pane)
                pane->resumed();
        },
        state::Fire::OnChange);
}

SessionActionsSheetModel *TerminalScreenModel::actionsSheet()
{
    if (!m_pane->wired())
        return nullptr;
    SessionActionsParams p;
    p.title = m_face.title;
    QPointer<TerminalScreenModel> self(this);
    const Ops ops = m_ops;
    const SessionView *view = m_in.view.get();
    if (view && (view->status() == SessionStatus::done || view->status() == SessionStatus::crashed) && ops.dismiss) {
        p.onDismiss = [self, ops] {
            ops.dismiss();
            if (self)
                Q_EMIT self->closeRequested();
        };
    }
    if (ops.rename)
        p.onRename = [ops](QString name) { async::spawn(ops.rename(std::move(name)), async::ignoreError); };
    if (ops.stop) {
        p.onStop = [self, ops] {
            async::spawn(
                [](QPointer<TerminalScreenModel> self, Ops ops) -> QCoro::Task<> {
                    co_await ops.stop();
                    if (self)
                        Q_EMIT self->closeRequested();
                }(self, ops),
                async::ignoreError);
        };
    }
    if (m_pane->attached() && !m_pane->searchOpen()) {
        QPointer<termpane::TerminalPaneController> pane(m_pane);
        p.onFind = [pane] {
            if (pane && !pane->searchOpen())
                pane->toggleSearch();
        };
    }
    return new SessionActionsSheetModel(std::move(p));
}

std::unique_ptr<TerminalScreenModel> makeTerminalScreenModel(state::Container &container,
                                                             termpane::TerminalPaneController *pane)
{
    using namespace appstate;
    const QString machineId = pane->machineId();
    const QString sessionId = pane->sessionId();
    TerminalScreenModel::Ops ops;
    std::shared_ptr<SessionViewPref> pref = container.read(sessionViewPrefProvider.notifier());
    ops.choose = [pref](SessionViewMode mode) { async::spawn(pref->choose(mode), async::ignoreError); };
    ops.makeChatView = [c = &container, machineId, sessionId]() -> ChatViewModel * {
        return makeChatViewModel(*c, machineId, sessionId).release();
    };
    auto engineOf = [c = &container, machineId]() -> EnginePtr {
        const auto engine = c->read(terminalSessionProvider(machineId));
        return engine.value() ? *engine.value() : nullptr;
    };
    ops.rename = [engineOf, sessionId](QString name) -> QCoro::Task<> {
        if (const EnginePtr engine = engineOf())
            co_await engine->rename(sessionId, name);
    };
    ops.stop = [engineOf, sessionId]() -> QCoro::Task<> {
        if (const EnginePtr engine = engineOf())
            co_await engine->stop(sessionId);
    };
    ops.dismiss = [engineOf, sessionId] {
        if (const EnginePtr engine = engineOf())
            engine->dismiss(sessionId);
    };
    auto store = container.read(secureStoreProvider);
    ops.storeFontSize = [store](const QString &size) {
        async::spawn(store->write(QStringLiteral("term:fontsize"), size), async::ignoreError);
    };
    auto model = std::make_unique<TerminalScreenModel>(pane, std::move(ops));
    TerminalScreenModel *m = model.get();
    model->followResumes(container);
    async::spawn(
        [](QPointer<TerminalScreenModel> self, std::shared_ptr<KeyValueStore> store) -> QCoro::Task<> {
            const std::optional<QString> stored = co_await store->read(QStringLiteral("term:fontsize"));
            if (self)
                self->setStoredFontSize(stored);
        }(QPointer<TerminalScreenModel>(m), store),
        async::ignoreError);
    auto *launches = new LaunchBarModel;
    QObject::connect(launches, &LaunchBarModel::launched, pane, &termpane::TerminalPaneController::launch);
    model->setLaunches(launches,
                       [launches](const QStringList &agents) { launches->setLaunches(agentLaunches(agents)); });
    auto update = [m](auto change) {
        TerminalScreenInputs in = m->inputs();
        change(in);
        m->setInputs(in);
    };
    model->watch(container, sessionsProvider(machineId), [update, sessionId](const state::AsyncValue<SessionMap> &map) {
        update([&](TerminalScreenInputs &in) {
            in.listed = map.hasValue() || map.hasError();
            in.view = map.value() ? map.value()->value(sessionId) : nullptr;
        });
    });
    model->watch(container, sessionViewPrefProvider, [update](const std::optional<SessionViewMode> &mode) {
        update([&](TerminalScreenInputs &in) { in.remembered = mode; });
    });
    model->watch(container, terminalSessionProvider(machineId), [update](const state::AsyncValue<EnginePtr> &engine) {
        update([&](TerminalScreenInputs &in) {
            in.loading = engine.isLoading();
            in.chatSupported = engine.value() && *engine.value() && (*engine.value())->chatSupported();
        });
    });
    model->watch(container, vitalsProvider(machineId), [update](const state::AsyncValue<MachineVitals> &vitals) {
        update(
            [&](TerminalScreenInputs &in) { in.agents = vitals.value() ? vitals.value()->agents() : QStringList{}; });
    });
    // The wallpaper and the terminal's opacity over it.
    auto lookFrom = [c = &container](TerminalScreenModel *m) {
        TerminalScreenModel::Look look = m->look();
        const WallpaperPref pref = c->read(wallpaperPrefProvider);
        const auto custom = c->read(customWallpaperProvider);
        const std::optional<QString> customFile = custom.isData() ? *custom.value() : std::nullopt;
        look.wallpaper = wallpaperImage(pref, customFile).value_or(QString());
        look.wallpaperDim = std::clamp(pref.dim, 0, 100) / 100.0;
        look.backgroundOpacity = c->read(termAlphaProvider);
        m->setLook(look);
    };
    model->watch(container, wallpaperPrefProvider, [m, lookFrom](const WallpaperPref &) { lookFrom(m); });
    model->watch(container, customWallpaperProvider,
                 [m, lookFrom](const state::AsyncValue<std::optional<QString>> &) { lookFrom(m); });
    model->watch(container, termAlphaProvider, [m, lookFrom](double) { lookFrom(m); });
    model->watch(container, fleetProvider, [update, machineId](const FleetState &fleet) {
        update([&](TerminalScreenInputs &in) {
            in.machineLabel = machineId;
            for (const Machine &machine : fleet.machineList()) {
                if (machine.id == machineId)
                    in.machineLabel = machine.displayName();
            }
        });
    });
    return model;
}

} // namespace quenmar::ui
