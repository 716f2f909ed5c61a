#pragma once

// The settings screen's services over a canned service, signed in: an in-memory store, a
// recording passkey platform, a fake host without an updater, a recording URL opener, a manual
// clock five hours west of Greenwich and a recording navigator. The re-wrap only records.
#include "core/account/machines_notifier.h"
#include "ui/settings/settings_services.h"

#include "support/account_test_support.h"
#include "support/canned_http_server.h"
#include "support/fake_host.h"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace quenmar::testing {

// 2026-03-01 02:30 UTC, which is still February 28 five hours west of Greenwich.
inline constexpr int64_t kSettingsNow = 1772332200000;

inline const QByteArray kRegisterOptions =
    R"({"handle":"RH","challenge":"RC","rpId":"example.com","user":{"id":"U","name":"a@b.c"}})";
inline const QByteArray kAttestation =
    R"({"id":"n","rawId":"n","response":{"attestationObject":"ATT","clientDataJSON":"CDJ"}})";
inline const QByteArray kTenCodes = R"({"recoveryCodes":["c1","c2","c3","c4","c5","c6","c7","c8","c9","c10"]})";

struct RecordingNavigator final : Navigator
{
    QStringList went;
    void go(const QString &location) override { went << location; }
};

struct RecordingOpener final : appstate::UrlOpener
{
    QStringList opened;
    QCoro::Task<bool> open(QString url) override
    {
        opened << url;
        co_return true;
    }
};

inline QStringList paths(const CannedHttpServer &server)
{
    QStringList out;
    for (const auto &r : server.requests())
        out << QString::fromLatin1(r.path);
    return out;
}

inline nlohmann::json bodyOf(const CannedHttpServer::Request &request)
{
    return nlohmann::json::parse(request.body.toStdString());
}

// A text member of a request's JSON body.
inline QString sentText(const CannedHttpServer::Request &request, const char *key)
{
    return QString::fromStdString(bodyOf(request).value(key, std::string()));
}

// The last request to `path`, or an empty one.
inline CannedHttpServer::Request lastTo(const CannedHttpServer &server, const QByteArray &path)
{
    for (auto it = server.requests().crbegin(); it != server.requests().crend(); ++it)
        if (it->path == path)
            return *it;
    return {};
}

// The application's settings services over a canned service, signed in.
struct Rig
{
    Rig()
        : api(std::make_shared<ApiClient>(server.baseUrl())), store(std::make_shared<InMemoryKeyValueStore>()),
          auth(std::make_shared<AuthController>(*api, passkeys, *store, &machines)),
          push(std::make_shared<PushRegistrar>(*api, *store, nullptr)),
          theme(std::make_shared<ThemePrefNotifier>(*store)), updater(std::make_shared<AppUpdater>(host.app())),
          opener(std::make_shared<RecordingOpener>())
    {
        clock.jumpTo(kSettingsNow);
        platform.answer = kAttestation;
        api->setToken(QStringLiteral("T"));
        awaitTask(store->write(QStringLiteral("session:token"), QStringLiteral("T")));
        host.install(AppUpdater::kChannel, FakeHost::Behaviour::Missing);
    }

    ui::SettingsServices services()
    {
        ui::SettingsServices s;
        s.api = api;
        s.auth = auth;
        s.push = push;
        s.store = store;
        s.theme = theme;
        s.updater = updater;
        s.urls = opener;
        s.rewrap = [this](QString oldPassword, QString newPassword) -> QCoro::Task<> {
            rewraps << oldPassword + QLatin1Char('>') + newPassword;
            co_return;
        };
        s.navigator = &nav;
        s.clock = &clock;
        s.zone = QTimeZone(-5 * 3600);
        s.sites = {QStringLiteral("https://quenmar.example"), QStringLiteral("https://console.quenmar.example"),
                   QStringLiteral("https://docs.quenmar.example")};
        return s;
    }

    CannedHttpServer server;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<InMemoryKeyValueStore> store;
    RecordingPasskeyPlatform platform;
    PlatformPasskeyAuthenticator passkeys{platform};
    ManualClock clock;
    MachinesNotifier machines{*api, *store, [] { return true; }, clock};
    std::shared_ptr<AuthController> auth;
    std::shared_ptr<PushRegistrar> push;
    std::shared_ptr<ThemePrefNotifier> theme;
    FakeHost host;
    std::shared_ptr<AppUpdater> updater;
    std::shared_ptr<RecordingOpener> opener;
    RecordingNavigator nav;
    QStringList rewraps;
};

} // namespace quenmar::testing
