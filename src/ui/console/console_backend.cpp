#include "ui/console/console_backend.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/machine_connection.h"
#include "core/appstate/pane_sessions.h"
#include "core/appstate/session_providers.h"
#include "core/appstate/sharing.h"
#include "core/appstate/sync_providers.h"
#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "core/media/image_sources.h"
#include "ui/media/quick_file_chooser.h"
#include "ui/media/upload_prep.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quenmar::ui {

namespace {

// The machine's engine now; a StateError when it has none.
appstate::EnginePtr engineOf(state::Container &container, const QString &machineId)
{
    const auto engine = container.read(appstate::terminalSessionProvider(machineId));
    if (!engine.isData() || !*engine.value())
        throw state::StateError("no connection to the machine");
    return *engine.value();
}

} // namespace

termpane::PaneServices appPaneServices(state::Container &container, QQmlEngine *engine)
{
    using namespace appstate;
    termpane::PaneServices s;
    channels::BinaryMessenger *messenger = container.read(messengerProvider);
    s.clipboardFiles = [messenger] { return media::readClipboardFiles(messenger); };
    s.clipboardImage = [messenger] { return media::readClipboardImage(messenger); };
    s.clipboardText = [] { return QGuiApplication::clipboard()->text(); };
    s.setClipboardText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    s.prepareImage = [](QByteArray bytes) { return media::prepareImage(std::move(bytes)); };
    s.prepareUpload = [](QByteArray bytes, QString name) {
        return media::prepareUpload(std::move(bytes), std::move(name));
    };
    std::shared_ptr<media::ImageSources> sources = container.read(imageSourcesProvider);
    if (!container.read(fileChooserProvider) && engine) {
        auto chooser = std::make_shared<media::QuickFileChooser>(engine);
        auto camera = container.read(cameraProvider);
        auto device = std::make_shared<media::DeviceImageSources>(messenger, chooser.get(), camera.get());
        // The sources hold the chooser and the camera they were given.
        sources =
            std::shared_ptr<media::ImageSources>(device.get(), [device, chooser, camera](media::ImageSources *) {});
    }
    s.pickImage = [sources](media::AttachSource source) { return sources->pick(source); };
    s.pickFiles = [sources] { return sources->pickFiles(); };
    std::shared_ptr<UrlOpener> opener;
    try {
        opener = container.read(urlOpenerProvider);
    } catch (const state::StateError &) {
        opener = nullptr; // no opener: links do not open
    }
    if (opener) {
        s.openUrl = [opener](const QUrl &url) {
            async::spawn(opener->open(url.toString()), async::ignoreError);
            return true;
        };
    }
    return s;
}

ConsoleBackend::ConsoleBackend(state::Container &container, Clock &clock, termpane::PaneServices paneServices)
    : m_container(container), m_clock(clock), m_paneServices(std::move(paneServices)),
      m_store(container.read(appstate::secureStoreProvider)), m_prefs(std::make_unique<ConsolePrefs>(*m_store)),
      m_machineFeed(container), m_wallFeed(container)
{
    // Every pane of the window, in the machine view and on the pinned wall, draws its output
    // from one budget per turn.
    if (!m_paneServices.outputBudget)
        m_paneServices.outputBudget = std::make_shared<termpane::OutputBudget>(m_clock);
}

ConsoleBackend::~ConsoleBackend() = default;

std::shared_ptr<termpane::PaneRegistry> ConsoleBackend::registry()
{
    if (!m_registry)
        m_registry = std::make_shared<termpane::PaneRegistry>(
            m_clock, std::make_shared<appstate::ContainerSessionSource>(m_container), m_paneServices);
    return m_registry;
}

std::shared_ptr<AskStore> ConsoleBackend::makeAskStore()
{
    return std::make_shared<AskStore>(m_clock, m_container.read(appstate::sessionInputQueueProvider));
}

std::unique_ptr<MachineViewState> ConsoleBackend::makeMachineView(MachineViewServices extra)
{
    state::Container *container = &m_container;
    MachineViewServices s = std::move(extra);
    if (!s.startShell) {
        s.startShell = [container](QString machineId, QString) -> QCoro::Task<std::optional<QString>> {
            auto engine = engineOf(*container, machineId);
            const QString id = TerminalSession::newSessionId();
            co_await engine->start(id, QString(), QString());
            co_return id;
        };
    }
    if (!s.rename) {
        s.rename = [container](QString machineId, QString sessionId, QString name) -> QCoro::Task<void> {
            auto engine = engineOf(*container, machineId);
            co_await engine->rename(sessionId, name);
        };
    }
    if (!s.dismiss)
        s.dismiss = container->read(appstate::sessionDismisserProvider);
    if (!s.forgetPin) {
        s.forgetPin = [container](QString machineId, QString sessionId) -> QCoro::Task<void> {
            auto pins = container->read(appstate::pinnedProvider.notifier());
            co_await pins->forget(machineId, sessionId);
        };
    }
    auto view = std::make_unique<MachineViewState>(m_clock, m_machineFeed, *m_prefs, std::move(s), registry());
    view->items()->setAskStore(makeAskStore());
    return view;
}

std::unique_ptr<PinnedViewState> ConsoleBackend::makePinnedWall(PinnedWallServices extra)
{
    state::Container *container = &m_container;
    PinnedWallServices s = std::move(extra);
    if (!s.move) {
        s.move = [container](Pin pin, Pin target, Side side) -> QCoro::Task<void> {
            auto pins = container->read(appstate::pinnedProvider.notifier());
            co_await pins->move(pin, target, side);
        };
    }
    if (!s.rename) {
        s.rename = [container](QString machineId, QString sessionId, QString name) -> QCoro::Task<void> {
            auto engine = engineOf(*container, machineId);
            co_await engine->rename(sessionId, name);
        };
    }
    if (!s.rereadPins)
        s.rereadPins = [container] { container->invalidate(appstate::pinnedProvider); };
    auto wall = std::make_unique<PinnedViewState>(m_wallFeed, *m_prefs, std::move(s), registry());
    wall->items()->setAskStore(makeAskStore());
    return wall;
}

} // namespace quenmar::ui
