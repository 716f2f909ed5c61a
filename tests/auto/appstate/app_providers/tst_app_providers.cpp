// The application-wide providers: the relay base from the API base, the lifecycle's values and
// the look preferences as watchers see them, the mute store once loaded, and what is left to
// start-up.

#include "common/test_main.h"
#include "core/appstate/app_providers.h"

#include "support/state_test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::appstate;
namespace qt = quenmar::testing;

class TestAppProviders final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void relayBase_data()
    {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("relay");
        QTest::newRow("https") << "https://quenmar.app"
                               << "wss://quenmar.app";
        QTest::newRow("http on loopback, with a port") << "http://127.0.0.1:8080/"
                                                       << "ws://127.0.0.1:8080";
    }

    void relayBase()
    {
        QFETCH(QString, api);
        QFETCH(QString, relay);
        state::Container container({apiBaseUrlProvider.overrideWithValue(api)});
        QCOMPARE(container.read(baseWsUrlProvider), relay);
        QCOMPARE(container.read(apiClientProvider)->userAgent().startsWith(u"quenmar-app ("), true);
        // One client for the application.
        QCOMPARE(container.read(apiClientProvider).get(), container.read(apiClientProvider).get());
    }

    void lifecycleValues()
    {
        auto lifecycle = std::make_shared<AppLifecycle>(nullptr, nullptr);
        state::Container container({appLifecycleProvider.overrideWithValue(lifecycle)});
        QList<bool> foreground;
        QList<int> ticks;
        auto a = container.listen(
            appForegroundProvider, [&](bool f) { foreground << f; }, state::Fire::Immediately);
        auto b = container.listen(
            resumeTickProvider, [&](int t) { ticks << t; }, state::Fire::Immediately);
        lifecycle->onStateChanged(AppState::paused);
        lifecycle->onStateChanged(AppState::resumed);
        lifecycle->onStateChanged(AppState::inactive); // still the foreground: no new tick
        QCOMPARE(foreground, (QList<bool>{true, false, true}));
        QCOMPARE(ticks, (QList<int>{0, 1}));
    }

    // The terminal's opacity follows the wallpaper preference and the custom picture.
    void lookPreferences()
    {
        QTemporaryDir support;
        auto store = std::make_shared<InMemoryKeyValueStore>();
        state::Container container(
            {secureStoreProvider.overrideWithValue(store), appSupportDirProvider.overrideWithValue(support.path())});
        QList<double> alphas;
        auto watching = container.listen(
            termAlphaProvider, [&](double a) { alphas << a; }, state::Fire::Immediately);
        qt::drainEvents();
        const auto pref = container.read(wallpaperPrefProvider.notifier());
        WallpaperPref glassy;
        glassy.kind = WallpaperKind::Preset;
        glassy.presetId = QStringLiteral("dunes");
        glassy.glass = 40;
        QCoro::waitFor(pref->object().set(glassy));
        qt::drainEvents();
        WallpaperPref none = glassy;
        none.kind = WallpaperKind::None;
        QCoro::waitFor(pref->object().set(none));
        qt::drainEvents();
        QCOMPARE(alphas, (QList<double>{1.0, 0.6, 1.0}));
        QCOMPARE(container.read(wallpaperPrefProvider), none);
        QVERIFY(store->contents().contains(QString::fromLatin1(kWallpaperKey)));

        QList<ThemeMode> modes;
        auto theme = container.listen(
            themePrefProvider, [&](ThemeMode m) { modes << m; }, state::Fire::Immediately);
        qt::drainEvents();
        QCoro::waitFor(container.read(themePrefProvider.notifier())->object().set(ThemeMode::Dark));
        QCOMPARE(modes, (QList<ThemeMode>{ThemeMode::System, ThemeMode::Dark}));
    }

    void muteStoreReady()
    {
        auto store = std::make_shared<InMemoryKeyValueStore>();
        QCoro::waitFor(store->write(MuteStore::kKey, QStringLiteral("[\"m|s\"]")));
        state::Container container({secureStoreProvider.overrideWithValue(store)});
        const auto mutes = QCoro::waitFor(container.read(muteStoreReadyProvider.future()));
        QVERIFY(mutes->isMuted(QStringLiteral("m"), QStringLiteral("s")));
        QCOMPARE(mutes.get(), container.read(muteStoreProvider).get());
    }

    // The desktop's sharer and opener come from the UI library; without them a read says so.
    void leftToStartUp()
    {
        state::Container container;
        QVERIFY_THROWS_EXCEPTION(state::StateError, container.read(fileSharerProvider));
        QVERIFY_THROWS_EXCEPTION(state::StateError, container.read(urlOpenerProvider));
        // The default notification sink shows nothing and never fails.
        QCoro::waitFor(container.read(notificationSinkProvider)->show(NeedsYou{}));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestAppProviders)
#include "tst_app_providers.moc"
