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
#include "core/account/push_registrar.h"
#include "core/api/api_base_url.h"
#include "core/api/api_client.h"
#include "core/async/clock.h"
#include "core/media/image_sources.h"
#include "core/native/app_updater.h"
#include "core/prefs/look_prefs.h"
#include "core/prefs/wallpaper.h"
#include "core/relay/relay.h"
#include "core/storage/key_value_store.h"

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
extern const state::Provider<Clock *> clockProvider;
// The source of reconnect jitter: uniform reals in [0, 1), not a secure source.
extern const state::Provider<UnitRandom> jitterProvider;
// The service's API base URL: the command line's --api-base, else QUENMAR_API_BASE, else the
// built-in default (see core/api/api_base_url.h).
QString defaultApiBaseUrl();
extern const state::Provider<QString> apiBaseUrlProvider;
// The daemon's install script URL that the add-machine sheet shows (start-up sets the checked
// --install-url / QUENMAR_INSTALL_URL value; see core/api/api_base_url.h).
extern const state::Provider<QString> installScriptUrlProvider;
// The application-support folder (the custom wallpaper lives there).
QString defaultAppSupportDir();
extern const state::Provider<QString> appSupportDirProvider;
// The application's end of the channels to the host; null where there is no host (every call
// then gives its empty result).
extern const state::Provider<channels::BinaryMessenger *> messengerProvider;
// The computer's file-open dialog (the UI's); null: picking files gives nothing.
extern const state::Provider<std::shared_ptr<media::FileChooser>> fileChooserProvider;
// The computer's camera (the UI's); null: the camera source gives nothing.
extern const state::Provider<std::shared_ptr<media::CameraCapture>> cameraProvider;
// The file sharer and the URL opener are the desktop's (the UI library's); start-up installs
// them. Reading one that was not installed is a StateError.
extern const state::Provider<std::shared_ptr<FileSharer>> fileSharerProvider;
extern const state::Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider;
// Shows "needs you" notices; by default nothing is shown (start-up installs the desktop's).
std::shared_ptr<NotificationSink> noOpNotificationSink();
extern const state::Provider<std::shared_ptr<NotificationSink>> notificationSinkProvider;

// ---- the service and the store ----------------------------------------------------------

extern const state::Provider<std::shared_ptr<ApiClient>> apiClientProvider;
// The relay's WebSocket base: the API base with its leading "http" turned into "ws".
extern const state::Provider<QString> baseWsUrlProvider;
std::shared_ptr<KeyValueStore> makeSecureStore();
extern const state::Provider<std::shared_ptr<KeyValueStore>> secureStoreProvider;

// ---- account --------------------------------------------------------------------------------

// The machine list; watchers see its status as an asynchronous value.
using MachinesMirror = Mirrored<MachinesNotifier, state::AsyncValue<MachinesState>>;
std::shared_ptr<MachinesMirror> makeMachines(state::Ref &ref);
extern const state::StateNotifierProvider<MachinesMirror> machinesProvider;

extern const state::Provider<std::shared_ptr<PushRegistrar>> pushRegistrarProvider;

// The platform's passkey authenticator: on this desktop the software one over the store,
// bound to the API host.
std::shared_ptr<PasskeyPlatform> makePasskeyPlatform(state::Ref &ref);
extern const state::Provider<std::shared_ptr<PasskeyPlatform>> passkeyPlatformProvider;
extern const state::Provider<std::shared_ptr<PasskeyAuthenticator>> passkeyProvider;

std::shared_ptr<AuthController> makeAuthController(state::Ref &ref);
extern const state::Provider<std::shared_ptr<AuthController>> authControllerProvider;

// The mute list, empty until loaded; muteStoreReadyProvider once loaded.
extern const state::Provider<std::shared_ptr<MuteStore>> muteStoreProvider;
extern const state::FutureProvider<std::shared_ptr<MuteStore>> muteStoreReadyProvider;

extern const state::Provider<std::shared_ptr<AppUpdater>> appUpdaterProvider;

extern const state::Provider<std::shared_ptr<media::ImageSources>> imageSourcesProvider;

extern const state::Provider<std::shared_ptr<LaunchHistory>> launchHistoryProvider;

// ---- lifecycle ------------------------------------------------------------------------------

// The application's lifecycle; the platform's signals (or QzLifecycle) feed its
// onStateChanged.
std::shared_ptr<AppLifecycle> makeAppLifecycle(state::Ref &ref);
extern const state::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider;
// Whether the application is in the foreground (watchers see a bool).
extern const state::StateNotifierProvider<Mirrored<AppLifecycle, bool>> appForegroundProvider;
// A counter that grows on every return to the foreground (watchers see an int).
extern const state::StateNotifierProvider<Mirrored<AppLifecycle, int>> resumeTickProvider;

// ---- the look -------------------------------------------------------------------------------

extern const state::StateNotifierProvider<Mirrored<ThemePrefNotifier, ThemeMode>> themePrefProvider;
extern const state::Provider<std::shared_ptr<WallpaperStore>> wallpaperStoreProvider;
extern const state::StateNotifierProvider<Mirrored<WallpaperNotifier, WallpaperPref>> wallpaperPrefProvider;
// The user's own picture, looked up once; whoever saves or clears it invalidates this.
extern const state::FutureProvider<std::optional<QString>> customWallpaperProvider;
// The opacity of the terminal background over the wallpaper; opaque while the custom picture
// is still being looked up.
extern const state::Provider<double> termAlphaProvider;

// ---- the account scope ----------------------------------------------------------------------

// Resets the container's account scope (every per-machine member, the data key, the sync status,
// the workspace documents, the pins and the chat state) whenever a session ends (sign-out,
// logout, the service's rejection of the token) or a new one starts (every sign-in), so nothing
// of one account is seen by the next; first it has this device's copy of the data key deleted,
// and the key is read again only once that deletion succeeded (see DataKeyGuard). Start-up calls
// it once; the hook lives as long as the authentication controller.
void connectAccountScope(state::Container &container);

} // namespace quenmar::appstate
