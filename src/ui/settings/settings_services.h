#pragma once

// What the settings screen and its sections work with: the application's shared service
// objects, handed in by start-up (or a test) once. Every running action keeps what it uses
// alive by its own shared_ptr copy, so a request may finish after its screen is gone.

#include "core/account/auth_controller.h"
#include "core/account/push_registrar.h"
#include "core/api/api_client.h"
#include "core/appstate/sharing.h"
#include "core/async/clock.h"
#include "core/native/app_updater.h"
#include "core/prefs/look_prefs.h"
#include "core/storage/key_value_store.h"
#include "ui/logic/quenmar_router.h"

#include <QString>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quenmar::ui {

// The addresses the settings screen points to. Values are the deployment's.
struct SettingsSites
{
    // The product's web site; "/support", "/privacy" and "/terms" are appended to it.
    QString webSite;
    // The web console, shown as text to copy.
    QString webConsole;
    // The documentation site.
    QString docs;
};

struct SettingsServices
{
    // After the service accepted a password change: the account's data key wrapped under the
    // new password (nothing when the account has none).
    using Rewrap = std::function<QCoro::Task<>(QString oldPassword, QString newPassword)>;

    std::shared_ptr<ApiClient> api;
    std::shared_ptr<AuthController> auth;
    std::shared_ptr<PushRegistrar> push;
    std::shared_ptr<KeyValueStore> store;
    std::shared_ptr<ThemePrefNotifier> theme;
    std::shared_ptr<AppUpdater> updater;
    std::shared_ptr<appstate::UrlOpener> urls;
    Rewrap rewrap;
    Navigator *navigator = nullptr;
    // Whose local date labels a passkey registered from this computer.
    const Clock *clock = &Clock::system();
    QTimeZone zone = QTimeZone::systemTimeZone();
    SettingsSites sites;
};

} // namespace quenmar::ui
