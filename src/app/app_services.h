#pragma once

// The application-wide objects that start-up wires and the pages use, read from the one
// application-wide state container (core/appstate/app_providers.h). Start-up makes the container
// once (makeAppServices) with its seams filled; it lives as long as the application's root view.

#include "core/account/app_lifecycle.h"
#include "core/account/auth_controller.h"
#include "core/account/needs_you.h"
#include "core/account/push_registrar.h"
#include "core/api/api_client.h"
#include "core/async/clock.h"
#include "core/prefs/look_prefs.h"
#include "core/state/container.h"
#include "core/storage/key_value_store.h"
#include "ui/logic/quenmar_router.h"
#include "ui/settings/settings_services.h"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace quenmar::channels {
class BinaryMessenger;
}

namespace quenmar::app {

struct AppServices
{
    // Owns every object below; first, so it goes last.
    std::shared_ptr<state::Container> container;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<KeyValueStore> store;
    std::shared_ptr<AuthController> auth;
    std::shared_ptr<PushRegistrar> push;
    std::shared_ptr<AppLifecycle> lifecycle;
    std::shared_ptr<ThemePrefNotifier> themePref;
    std::shared_ptr<NotificationSink> notifications;
    // Opens a web page in the user's browser; only http and https addresses are opened.
    std::function<void(const QString &url)> openUrl;
};

// What the container's seams are filled with.
struct ServiceConfig
{
    QString apiBaseUrl;
    // The daemon's install script (checked https); the built-in default when empty.
    QString installScriptUrl;
    channels::BinaryMessenger *messenger = nullptr;
    Clock *clock = &Clock::system();
    // The application's store; the secure store when not given.
    std::shared_ptr<KeyValueStore> store;
    // Shows "needs you" notices (the desktop's notifications, or nothing).
    std::shared_ptr<NotificationSink> notifications;
    // Opens a checked http or https URL; the desktop's browser when not given.
    std::function<void(const QUrl &url)> openUrl;
    // Makes the file-open dialogs (Qt Quick's); without it no file can be chosen.
    QQmlEngine *engine = nullptr;
};

std::unique_ptr<AppServices> makeAppServices(const ServiceConfig &config);

// What the settings screen works with, from the application's container: its updater, URL
// opener and the data key's re-wrap besides the objects above. `webSite` is the product's web
// site; the web console is that site and the documentation its "/docs".
ui::SettingsServices settingsServices(const AppServices &services, Navigator &navigator, const Clock &clock,
                                      const QString &webSite);

} // namespace quenmar::app
