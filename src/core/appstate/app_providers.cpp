#include "core/appstate/app_providers.h"

#include "core/appstate/sync_providers.h"

#include "core/account/software_passkey.h"
#include "core/api/api_base_url.h"
#include "core/storage/secure_store.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QUrl>

namespace quenmar::appstate {

namespace {

class NoOpSink final : public NotificationSink
{
public:
    QCoro::Task<> show(NeedsYou) override { co_return; }
};

} // namespace

QString defaultApiBaseUrl()
{
    return resolveApiBaseUrl(QCoreApplication::arguments());
}

QString defaultAppSupportDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::shared_ptr<NotificationSink> noOpNotificationSink()
{
    return std::make_shared<NoOpSink>();
}

std::shared_ptr<KeyValueStore> makeSecureStore()
{
    return std::make_shared<SecureStore>();
}

std::shared_ptr<MachinesMirror> makeMachines(state::Ref &ref)
{
    auto api = ref.read(apiClientProvider);
    auto store = ref.read(secureStoreProvider);
    // Read when a poll is due, not now: the lifecycle is built on the machine list.
    auto foreground = [ref] {
        try {
            return ref.isLive() ? bool(ref.read(appForegroundProvider)) : true;
        } catch (const std::exception &) {
            return true;
        }
    };
    auto machines = holding(new MachinesNotifier(*api, *store, foreground, *ref.read(clockProvider)), api, store);
    return std::make_shared<MachinesMirror>(std::move(machines), &MachinesNotifier::changed,
                                            [](const MachinesNotifier &m) {
                                                switch (m.status()) {
                                                case MachinesNotifier::Status::Data:
                                                    return state::AsyncValue<MachinesState>::data(*m.state());
                                                case MachinesNotifier::Status::Error:
                                                    return state::AsyncValue<MachinesState>::error(m.error());
                                                case MachinesNotifier::Status::Loading:
                                                    break;
                                                }
                                                return state::AsyncValue<MachinesState>::loading();
                                            });
}

std::shared_ptr<PasskeyPlatform> makePasskeyPlatform(state::Ref &ref)
{
    auto store = ref.read(secureStoreProvider);
    const QString host = QUrl(ref.read(apiClientProvider)->baseUrl()).host();
    return holding<PasskeyPlatform>(new SoftwarePasskeyAuthenticator(*store, host, *ref.read(clockProvider)), store);
}

std::shared_ptr<AuthController> makeAuthController(state::Ref &ref)
{
    auto api = ref.read(apiClientProvider);
    auto passkeys = ref.read(passkeyProvider);
    auto store = ref.read(secureStoreProvider);
    auto machines = ref.read(machinesProvider.notifier());
    return holding(new AuthController(*api, *passkeys, *store, &machines->object()), api, passkeys, store, machines);
}

std::shared_ptr<AppLifecycle> makeAppLifecycle(state::Ref &ref)
{
    auto machines = ref.read(machinesProvider.notifier());
    auto push = ref.read(pushRegistrarProvider);
    return holding(new AppLifecycle(&machines->object(), push.get()), machines, push);
}

void connectAccountScope(state::Container &container)
{
    const auto auth = container.read(authControllerProvider);
    const auto guard = container.read(dataKeyGuardProvider);
    // The key's copy is owed a deletion before the reset, so no member rebuilt by it reads the
    // previous account's key.
    auto reset = [&container, guard] {
        guard->accountChanged();
        if (!container.isDisposed())
            container.resetAccountScope();
    };
    QObject::connect(auth.get(), &AuthController::sessionEnded, auth.get(), reset);
    QObject::connect(auth.get(), &AuthController::sessionStarted, auth.get(), reset);
}

} // namespace quenmar::appstate

// The providers of app_providers.h.
namespace quenmar::appstate {

const state::Provider<Clock *> clockProvider("clockProvider", [](state::Ref &) { return &Clock::system(); });
const state::Provider<UnitRandom> jitterProvider("jitterProvider", [](state::Ref &) { return systemUnitRandom(); });
const state::Provider<QString> apiBaseUrlProvider("apiBaseUrlProvider",
                                                  [](state::Ref &) { return defaultApiBaseUrl(); });
const state::Provider<QString> installScriptUrlProvider("installScriptUrlProvider", [](state::Ref &) {
    return QString::fromLatin1(kDefaultInstallScriptUrl);
});
const state::Provider<QString> appSupportDirProvider("appSupportDirProvider",
                                                     [](state::Ref &) { return defaultAppSupportDir(); });
const state::Provider<channels::BinaryMessenger *>
    messengerProvider("messengerProvider", [](state::Ref &) -> channels::BinaryMessenger * { return nullptr; });
const state::Provider<std::shared_ptr<media::FileChooser>> fileChooserProvider("fileChooserProvider", [](state::Ref &) {
    return std::shared_ptr<media::FileChooser>();
});
const state::Provider<std::shared_ptr<media::CameraCapture>> cameraProvider("cameraProvider", [](state::Ref &) {
    return std::shared_ptr<media::CameraCapture>();
});
const state::Provider<std::shared_ptr<FileSharer>>
    fileSharerProvider("fileSharerProvider", [](state::Ref &) -> std::shared_ptr<FileSharer> {
        throw state::StateError("no file sharer installed");
    });
const state::Provider<std::shared_ptr<UrlOpener>>
    urlOpenerProvider("urlOpenerProvider", [](state::Ref &) -> std::shared_ptr<UrlOpener> {
        throw state::StateError("no URL opener installed");
    });
const state::Provider<std::shared_ptr<NotificationSink>>
    notificationSinkProvider("notificationSinkProvider", [](state::Ref &) { return noOpNotificationSink(); });
const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider("apiClientProvider", [](state::Ref &ref) {
    return std::make_shared<ApiClient>(ref.read(apiBaseUrlProvider));
});
const state::Provider<QString> baseWsUrlProvider("baseWsUrlProvider", [](state::Ref &ref) {
    return relay::Relay::baseFromApiBase(ref.read(apiClientProvider)->baseUrl());
});
const state::Provider<std::shared_ptr<KeyValueStore>> secureStoreProvider("secureStoreProvider", [](state::Ref &) {
    return makeSecureStore();
});
const state::StateNotifierProvider<MachinesMirror> machinesProvider("machinesProvider", makeMachines);
const state::Provider<std::shared_ptr<PushRegistrar>>
    pushRegistrarProvider("pushRegistrarProvider", [](state::Ref &ref) {
        auto api = ref.read(apiClientProvider);
        auto store = ref.read(secureStoreProvider);
        return holding(new PushRegistrar(*api, *store, ref.read(messengerProvider)), api, store);
    });
const state::Provider<std::shared_ptr<PasskeyPlatform>> passkeyPlatformProvider("passkeyPlatformProvider",
                                                                                makePasskeyPlatform);
const state::Provider<std::shared_ptr<PasskeyAuthenticator>> passkeyProvider("passkeyProvider", [](state::Ref &ref) {
    auto platform = ref.read(passkeyPlatformProvider);
    return holding<PasskeyAuthenticator>(new PlatformPasskeyAuthenticator(*platform), platform);
});
const state::Provider<std::shared_ptr<AuthController>> authControllerProvider("authControllerProvider",
                                                                              makeAuthController);
const state::Provider<std::shared_ptr<MuteStore>> muteStoreProvider("muteStoreProvider", [](state::Ref &ref) {
    auto store = ref.read(secureStoreProvider);
    return holding(new MuteStore(*store), store);
});
const state::FutureProvider<std::shared_ptr<MuteStore>>
    muteStoreReadyProvider("muteStoreReadyProvider", [](state::Ref &ref) -> QCoro::Task<std::shared_ptr<MuteStore>> {
        auto mutes = ref.read(muteStoreProvider);
        co_await mutes->load();
        co_return mutes;
    });
const state::Provider<std::shared_ptr<AppUpdater>> appUpdaterProvider("appUpdaterProvider", [](state::Ref &ref) {
    return std::make_shared<AppUpdater>(ref.read(messengerProvider));
});
const state::Provider<std::shared_ptr<media::ImageSources>>
    imageSourcesProvider("imageSourcesProvider", [](state::Ref &ref) {
        auto chooser = ref.read(fileChooserProvider);
        auto camera = ref.read(cameraProvider);
        return holding<media::ImageSources>(
            new media::DeviceImageSources(ref.read(messengerProvider), chooser.get(), camera.get()), chooser, camera);
    });
const state::Provider<std::shared_ptr<LaunchHistory>>
    launchHistoryProvider("launchHistoryProvider", [](state::Ref &ref) {
        auto store = ref.read(secureStoreProvider);
        return holding(new LaunchHistory(*store), store);
    });
const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider("appLifecycleProvider", makeAppLifecycle);
const state::StateNotifierProvider<Mirrored<AppLifecycle, bool>>
    appForegroundProvider("appForegroundProvider", [](state::Ref &ref) {
        return std::make_shared<Mirrored<AppLifecycle, bool>>(ref.read(appLifecycleProvider),
                                                              &AppLifecycle::foregroundChanged,
                                                              [](const AppLifecycle &l) { return l.foreground(); });
    });
const state::StateNotifierProvider<Mirrored<AppLifecycle, int>>
    resumeTickProvider("resumeTickProvider", [](state::Ref &ref) {
        return std::make_shared<Mirrored<AppLifecycle, int>>(ref.read(appLifecycleProvider),
                                                             &AppLifecycle::resumeTickChanged,
                                                             [](const AppLifecycle &l) { return l.resumeTick(); });
    });
const state::StateNotifierProvider<Mirrored<ThemePrefNotifier, ThemeMode>>
    themePrefProvider("themePrefProvider", [](state::Ref &ref) {
        auto store = ref.read(secureStoreProvider);
        return std::make_shared<Mirrored<ThemePrefNotifier, ThemeMode>>(
            holding(new ThemePrefNotifier(*store), store), &ThemePrefNotifier::stateChanged,
            [](const ThemePrefNotifier &p) { return p.state(); });
    });
const state::Provider<std::shared_ptr<WallpaperStore>>
    wallpaperStoreProvider("wallpaperStoreProvider", [](state::Ref &ref) {
        auto store = ref.read(secureStoreProvider);
        return holding(new WallpaperStore(*store, ref.read(appSupportDirProvider)), store);
    });
const state::StateNotifierProvider<Mirrored<WallpaperNotifier, WallpaperPref>>
    wallpaperPrefProvider("wallpaperPrefProvider", [](state::Ref &ref) {
        auto wallpapers = ref.read(wallpaperStoreProvider);
        return std::make_shared<Mirrored<WallpaperNotifier, WallpaperPref>>(
            holding(new WallpaperNotifier(*wallpapers), wallpapers), &WallpaperNotifier::stateChanged,
            [](const WallpaperNotifier &p) { return p.state(); });
    });
const state::FutureProvider<std::optional<QString>>
    customWallpaperProvider("customWallpaperProvider", [](state::Ref &ref) -> QCoro::Task<std::optional<QString>> {
        auto wallpapers = ref.read(wallpaperStoreProvider);
        co_return co_await wallpapers->customFile();
    });
const state::Provider<double> termAlphaProvider("termAlphaProvider", [](state::Ref &ref) {
    const auto custom = ref.watch(customWallpaperProvider);
    return termAlpha(ref.watch(wallpaperPrefProvider), custom.isData() ? *custom.value() : std::nullopt);
});

} // namespace quenmar::appstate
