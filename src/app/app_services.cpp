#include "app/app_services.h"

#include "core/account/machines_notifier.h"
#include "core/account/passkey_authenticator.h"
#include "core/account/software_passkey.h"
#include "core/storage/secure_store.h"

#include <QDesktopServices>
#include <QUrl>

namespace quenmar::app {

namespace {

// The objects that have no other owner, in the order they are made (and destroyed backwards).
struct Bundle
{
    std::shared_ptr<KeyValueStore> store;
    std::shared_ptr<ApiClient> api;
    std::unique_ptr<SoftwarePasskeyAuthenticator> software;
    std::unique_ptr<PlatformPasskeyAuthenticator> passkeys;
    std::unique_ptr<MachinesNotifier> machines;
};

} // namespace

void openWebPage(const QString &url, const std::function<void(const QUrl &)> &open)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http")))
        return;
    if (open)
        open(parsed);
}

std::unique_ptr<AppServices> makeAppServices(const ServiceConfig &config)
{
    auto bundle = std::make_shared<Bundle>();
    bundle->store = config.store ? config.store : std::make_shared<SecureStore>();
    bundle->api = std::make_shared<ApiClient>(config.apiBaseUrl);
    bundle->software = std::make_unique<SoftwarePasskeyAuthenticator>(*bundle->store, QUrl(config.apiBaseUrl).host(),
                                                                      *config.clock);
    bundle->passkeys = std::make_unique<PlatformPasskeyAuthenticator>(*bundle->software);
    auto services = std::make_unique<AppServices>();
    services->api = bundle->api;
    services->store = bundle->store;
    services->push = std::make_shared<PushRegistrar>(*bundle->api, *bundle->store, config.messenger);
    bundle->machines = std::make_unique<MachinesNotifier>(
        *bundle->api, *bundle->store,
        [&lifecycle = services->lifecycle] { return !lifecycle || lifecycle->foreground(); }, *config.clock);
    // A sign-in still running when the application ends keeps what the controller refers to.
    services->auth = std::shared_ptr<AuthController>(
        new AuthController(*bundle->api, *bundle->passkeys, *bundle->store, bundle->machines.get()),
        [bundle](AuthController *auth) { delete auth; });
    services->lifecycle = std::make_shared<AppLifecycle>(bundle->machines.get(), services->push.get());
    services->themePref = std::make_shared<ThemePrefNotifier>(*bundle->store);
    services->notifications = config.notifications;
    const auto open = config.openUrl ? config.openUrl : [](const QUrl &url) { QDesktopServices::openUrl(url); };
    services->openUrl = [open](const QString &url) { openWebPage(url, open); };
    services->owner = bundle;
    return services;
}

} // namespace quenmar::app
