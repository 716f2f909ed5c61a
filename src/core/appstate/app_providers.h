#pragma once

// The application-wide providers: the shared service objects every screen and every other
// provider reaches through the one state container. Each is built the first time something
// reads it and lives as long as the container (none is released or bound to the account; the
// account's sign-in and sign-out reset the per-machine families and the account's sync and chat
// state, see connectAccountScope).
//
// The first group are this build's seams: what start-up (and tests) replace with overrides.
// Objects are held by shared_ptr; a provider that needs another's object holds it too, so an
// object never outlives what it refers to. UI thread only.

#include "core/appstate/mirrored.h"
#include "core/appstate/reconnect_policy.h"
#include "core/appstate/sharing.h"
#include "core/state/container.h"

#include "core/account/app_lifecycle.h"
#include "core/account/auth_controller.h"
#include "core/account/launch_history.h"
#include "core/account/machines_notifier.h"
#include "core/account/mute_store.h"
#include "core/account/needs_you.h"
#include "core/account/passkey_authenticator.h"
#include "core/api/api_base_url.h"
#include "core/api/api_client.h"
#include "core/relay/relay.h"
#include "core/async/clock.h"
#include "core/media/image_sources.h"
#include "core/native/app_updater.h"
#include "core/native/push_registrar.h"
#include "core/storage/key_value_store.h"
#include "core/ui_logic/look_prefs.h"
#include "core/ui_logic/wallpaper.h"

#include <QString>

#include <memory>
#include <optional>

namespace quenmar::channels {
class BinaryMessenger;
}

namespace quenmar::appstate {

// `object` owned by a shared_ptr that also keeps `holds` (what it refers to) until it goes.
template<typename T, typename... Holds>
std::shared_ptr<T> holding(T *object, Holds... holds)
{
    return std::shared_ptr<T>(object, [holds...](T *o) { delete o; });
}

// ---- seams -------------------------------------------------------------------------------

// The clock every timer of the application state goes through.
inline const auto clockProvider = state::Provider<Clock *>("clockProvider", [](state::Ref &) { return &Clock::system(); });
// The source of reconnect jitter: uniform reals in [0, 1), not a secure source.
inline const auto jitterProvider = state::Provider<UnitRandom>("jitterProvider", [](state::Ref &) { return systemUnitRandom(); });
// The service's API base URL: the command line's --api-base, else QUENMAR_API_BASE, else the
// built-in default (see core/api/api_base_url.h).
QString defaultApiBaseUrl();
inline const auto apiBaseUrlProvider =
    state::Provider<QString>("apiBaseUrlProvider", [](state::Ref &) { return defaultApiBaseUrl(); });
// The daemon's install script URL that the add-machine sheet shows (start-up sets the checked
// --install-url / QUENMAR_INSTALL_URL value; see core/api/api_base_url.h).
inline const auto installScriptUrlProvider = state::Provider<QString>(
    "installScriptUrlProvider", [](state::Ref &) { return QString::fromLatin1(kDefaultInstallScriptUrl); });
// The application-support folder (the custom wallpaper lives there).
QString defaultAppSupportDir();
inline const auto appSupportDirProvider =
    state::Provider<QString>("appSupportDirProvider", [](state::Ref &) { return defaultAppSupportDir(); });
// The application's end of the channels to the host; null where there is no host (every call
// then gives its empty result).
inline const auto messengerProvider =
    state::Provider<channels::BinaryMessenger *>("messengerProvider", [](state::Ref &) -> channels::BinaryMessenger * { return nullptr; });
// The computer's file-open dialog (the UI's); null: picking files gives nothing.
inline const auto fileChooserProvider = state::Provider<std::shared_ptr<media::FileChooser>>(
    "fileChooserProvider", [](state::Ref &) { return std::shared_ptr<media::FileChooser>(); });
// The computer's camera (the UI's); null: the camera source gives nothing.
inline const auto cameraProvider = state::Provider<std::shared_ptr<media::CameraCapture>>(
    "cameraProvider", [](state::Ref &) { return std::shared_ptr<media::CameraCapture>(); });
// The file sharer and the URL opener are the desktop's (the UI library's); start-up installs
// them. Reading one that was not installed is a StateError.
inline const auto fileSharerProvider = state::Provider<std::shared_ptr<FileSharer>>(
    "fileSharerProvider", [](state::Ref &) -> std::shared_ptr<FileSharer> { throw state::StateError("no file sharer installed"); });
inline const auto urlOpenerProvider = state::Provider<std::shared_ptr<UrlOpener>>(
    "urlOpenerProvider", [](state::Ref &) -> std::shared_ptr<UrlOpener> { throw state::StateError("no URL opener installed"); });
// Shows "needs you" notices; by default nothing is shown (start-up installs the desktop's).
std::shared_ptr<NotificationSink> noOpNotificationSink();
inline const auto notificationSinkProvider = state::Provider<std::shared_ptr<NotificationSink>>(
    "notificationSinkProvider", [](state::Ref &) { return noOpNotificationSink(); });

// ---- the service and the store ----------------------------------------------------------

inline const auto apiClientProvider = state::Provider<std::shared_ptr<ApiClient>>(
    "apiClientProvider", [](state::Ref &ref) { return std::make_shared<ApiClient>(ref.read(apiBaseUrlProvider)); });
// The relay's WebSocket base: the API base with its leading "http" turned into "ws".
inline const auto baseWsUrlProvider = state::Provider<QString>("baseWsUrlProvider", [](state::Ref &ref) {
    return relay::Relay::baseFromApiBase(ref.read(apiClientProvider)->baseUrl());
});
std::shared_ptr<KeyValueStore> makeSecureStore();
inline const auto secureStoreProvider = state::Provider<std::shared_ptr<KeyValueStore>>(
    "secureStoreProvider", [](state::Ref &) { return makeSecureStore(); });

// ---- account --------------------------------------------------------------------------------

// The machine list; watchers see its status as an asynchronous value.
using MachinesMirror = Mirrored<MachinesNotifier, state::AsyncValue<MachinesState>>;
std::shared_ptr<MachinesMirror> makeMachines(state::Ref &ref);
inline const auto machinesProvider = state::StateNotifierProvider<MachinesMirror>("machinesProvider", makeMachines);

inline const auto pushRegistrarProvider = state::Provider<std::shared_ptr<PushRegistrar>>("pushRegistrarProvider", [](state::Ref &ref) {
    auto api = ref.read(apiClientProvider);
    auto store = ref.read(secureStoreProvider);
    return holding(new PushRegistrar(*api, *store, ref.read(messengerProvider)), api, store);
});

// The platform's passkey authenticator: on this desktop the software one over the store,
// bound to the API host.
std::shared_ptr<PasskeyPlatform> makePasskeyPlatform(state::Ref &ref);
inline const auto passkeyPlatformProvider =
    state::Provider<std::shared_ptr<PasskeyPlatform>>("passkeyPlatformProvider", makePasskeyPlatform);
inline const auto passkeyProvider = state::Provider<std::shared_ptr<PasskeyAuthenticator>>("passkeyProvider", [](state::Ref &ref) {
    auto platform = ref.read(passkeyPlatformProvider);
    return holding<PasskeyAuthenticator>(new PlatformPasskeyAuthenticator(*platform), platform);
});

std::shared_ptr<AuthController> makeAuthController(state::Ref &ref);
inline const auto authControllerProvider =
    state::Provider<std::shared_ptr<AuthController>>("authControllerProvider", makeAuthController);

// The mute list, empty until loaded; muteStoreReadyProvider once loaded.
inline const auto muteStoreProvider = state::Provider<std::shared_ptr<MuteStore>>("muteStoreProvider", [](state::Ref &ref) {
    auto store = ref.read(secureStoreProvider);
    return holding(new MuteStore(*store), store);
});
inline const auto muteStoreReadyProvider =
    state::FutureProvider<std::shared_ptr<MuteStore>>("muteStoreReadyProvider", [](state::Ref &ref) -> QCoro::Task<std::shared_ptr<MuteStore>> {
        auto mutes = ref.read(muteStoreProvider);
        co_await mutes->load();
        co_return mutes;
    });

inline const auto appUpdaterProvider = state::Provider<std::shared_ptr<AppUpdater>>(
    "appUpdaterProvider", [](state::Ref &ref) { return std::make_shared<AppUpdater>(ref.read(messengerProvider)); });

inline const auto imageSourcesProvider = state::Provider<std::shared_ptr<media::ImageSources>>("imageSourcesProvider", [](state::Ref &ref) {
    auto chooser = ref.read(fileChooserProvider);
    auto camera = ref.read(cameraProvider);
    return holding<media::ImageSources>(new media::DeviceImageSources(ref.read(messengerProvider), chooser.get(), camera.get()),
                                        chooser, camera);
});

inline const auto launchHistoryProvider = state::Provider<std::shared_ptr<LaunchHistory>>("launchHistoryProvider", [](state::Ref &ref) {
    auto store = ref.read(secureStoreProvider);
    return holding(new LaunchHistory(*store), store);
});

// ---- lifecycle ------------------------------------------------------------------------------

// The application's lifecycle; the platform's signals (or QzLifecycle) feed its
// onStateChanged.
std::shared_ptr<AppLifecycle> makeAppLifecycle(state::Ref &ref);
inline const auto appLifecycleProvider = state::Provider<std::shared_ptr<AppLifecycle>>("appLifecycleProvider", makeAppLifecycle);
// Whether the application is in the foreground (watchers see a bool).
inline const auto appForegroundProvider = state::StateNotifierProvider<Mirrored<AppLifecycle, bool>>("appForegroundProvider", [](state::Ref &ref) {
    return std::make_shared<Mirrored<AppLifecycle, bool>>(ref.read(appLifecycleProvider), &AppLifecycle::foregroundChanged,
                                                        [](const AppLifecycle &l) { return l.foreground(); });
});
// A counter that grows on every return to the foreground (watchers see an int).
inline const auto resumeTickProvider = state::StateNotifierProvider<Mirrored<AppLifecycle, int>>("resumeTickProvider", [](state::Ref &ref) {
    return std::make_shared<Mirrored<AppLifecycle, int>>(ref.read(appLifecycleProvider), &AppLifecycle::resumeTickChanged,
                                                       [](const AppLifecycle &l) { return l.resumeTick(); });
});

// ---- the look -------------------------------------------------------------------------------

inline const auto themePrefProvider = state::StateNotifierProvider<Mirrored<ThemePrefNotifier, ThemeMode>>("themePrefProvider", [](state::Ref &ref) {
    auto store = ref.read(secureStoreProvider);
    return std::make_shared<Mirrored<ThemePrefNotifier, ThemeMode>>(holding(new ThemePrefNotifier(*store), store),
                                                                     &ThemePrefNotifier::stateChanged,
                                                                     [](const ThemePrefNotifier &p) { return p.state(); });
});
inline const auto wallpaperStoreProvider = state::Provider<std::shared_ptr<WallpaperStore>>("wallpaperStoreProvider", [](state::Ref &ref) {
    auto store = ref.read(secureStoreProvider);
    return holding(new WallpaperStore(*store, ref.read(appSupportDirProvider)), store);
});
inline const auto wallpaperPrefProvider =
    state::StateNotifierProvider<Mirrored<WallpaperNotifier, WallpaperPref>>("wallpaperPrefProvider", [](state::Ref &ref) {
        auto wallpapers = ref.read(wallpaperStoreProvider);
        return std::make_shared<Mirrored<WallpaperNotifier, WallpaperPref>>(holding(new WallpaperNotifier(*wallpapers), wallpapers),
                                                                            &WallpaperNotifier::stateChanged,
                                                                            [](const WallpaperNotifier &p) { return p.state(); });
    });
// The user's own picture, looked up once; whoever saves or clears it invalidates this.
inline const auto customWallpaperProvider =
    state::FutureProvider<std::optional<QString>>("customWallpaperProvider", [](state::Ref &ref) -> QCoro::Task<std::optional<QString>> {
        auto wallpapers = ref.read(wallpaperStoreProvider);
        co_return co_await wallpapers->customFile();
    });
// The opacity of the terminal background over the wallpaper; opaque while the custom picture
// is still being looked up.
inline const auto termAlphaProvider = state::Provider<double>("termAlphaProvider", [](state::Ref &ref) {
    const auto custom = ref.watch(customWallpaperProvider);
    return termAlpha(ref.watch(wallpaperPrefProvider), custom.isData() ? *custom.value() : std::nullopt);
});

// ---- the account scope ----------------------------------------------------------------------

// Resets the container's account scope (every per-machine member, the data key, the sync status,
// the workspace documents, the pins and the chat state) whenever a session ends (sign-out,
// logout, the service's rejection of the token) or a new one starts (every sign-in), so nothing
// of one account is seen by the next; first it has this device's copy of the data key deleted,
// and the key is read again only once that deletion succeeded (see DataKeyGuard). Start-up calls
// it once; the hook lives as long as the authentication controller.
void connectAccountScope(state::Container &container);

} // namespace quenmar::appstate
