#include "app/app_services.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/sync_providers.h"
#include "ui/desktop/desktop_sharing.h"
#include "ui/media/camera_capture.h"
#include "ui/media/quick_file_chooser.h"

namespace quenmar::app {

std::unique_ptr<AppServices> makeAppServices(const ServiceConfig &config)
{
    using namespace appstate;
    const std::function<void(const QUrl &)> open = config.openUrl;
    auto opener = open ? std::make_shared<ui::DesktopUrlOpener>([open](const QUrl &url) {
        open(url);
        return true;
    })
                       : std::make_shared<ui::DesktopUrlOpener>();
    std::vector<state::Override> overrides{
        apiBaseUrlProvider.overrideWithValue(config.apiBaseUrl),
        clockProvider.overrideWithValue(config.clock),
        messengerProvider.overrideWithValue(config.messenger),
        notificationSinkProvider.overrideWithValue(config.notifications ? config.notifications
                                                                        : noOpNotificationSink()),
        urlOpenerProvider.overrideWithValue(std::shared_ptr<UrlOpener>(opener)),
        fileSharerProvider.overrideWithValue(std::shared_ptr<FileSharer>(std::make_shared<ui::DesktopFileSharer>())),
        cameraProvider.overrideWithValue(
            std::shared_ptr<media::CameraCapture>(std::make_shared<media::QtCameraCapture>(*config.clock))),
    };
    if (!config.installScriptUrl.isEmpty())
        overrides.push_back(installScriptUrlProvider.overrideWithValue(config.installScriptUrl));
    if (config.store)
        overrides.push_back(secureStoreProvider.overrideWithValue(config.store));
    if (config.engine)
        overrides.push_back(fileChooserProvider.overrideWithValue(
            std::shared_ptr<media::FileChooser>(std::make_shared<media::QuickFileChooser>(config.engine))));
    auto container = std::make_shared<state::Container>(std::move(overrides));
    // Every sign-in and sign-out starts the per-machine state afresh.
    connectAccountScope(*container);

    auto services = std::make_unique<AppServices>();
    services->container = container;
    services->api = container->read(apiClientProvider);
    services->store = container->read(secureStoreProvider);
    services->auth = container->read(authControllerProvider);
    services->push = container->read(pushRegistrarProvider);
    services->lifecycle = container->read(appLifecycleProvider);
    services->themePref = container->read(themePrefProvider.notifier())->shared();
    services->notifications = container->read(notificationSinkProvider);
    // The one input queue of the account's sessions lives in the container
    // (sessionInputQueueProvider): every view reads it there, so a sign-out closes it.
    const std::shared_ptr<UrlOpener> urlOpener = container->read(urlOpenerProvider);
    services->openUrl = [urlOpener](const QString &url) {
        // Not awaited: whether the browser took it changes nothing on the page.
        QCoro::Task<bool> opened = urlOpener->open(url);
        Q_UNUSED(opened);
    };
    return services;
}

ui::SettingsServices settingsServices(const AppServices &services, Navigator &navigator, const Clock &clock,
                                      const QString &webSite)
{
    using namespace appstate;
    ui::SettingsServices s;
    s.api = services.api;
    s.auth = services.auth;
    s.push = services.push;
    s.store = services.store;
    s.theme = services.themePref;
    s.updater = services.container->read(appUpdaterProvider);
    s.urls = services.container->read(urlOpenerProvider);
    s.rewrap = services.container->read(syncKeyRewrapperProvider);
    s.navigator = &navigator;
    s.clock = &clock;
    s.sites = {webSite, webSite, webSite + QStringLiteral("/docs")};
    return s;
}

} // namespace quenmar::app
