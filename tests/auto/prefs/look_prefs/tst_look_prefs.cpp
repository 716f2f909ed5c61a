#include "common/test_main.h"
#include "core/prefs/look_prefs.h"
#include "core/prefs/wallpaper.h"
#include "core/storage/key_value_store.h"
#include "core/wire/strict_json.h"

#include "support/await_task.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using quenmar::ThemeMode;
using quenmar::WallpaperKind;
using quenmar::WallpaperPref;
using quenmar::testing::failureOf;

Q_DECLARE_METATYPE(WallpaperKind)

namespace {

// A store whose reads wait until the test opens the gate, so the test can act while a load
// is still on its way.
class GatedStore final : public QObject, public quenmar::KeyValueStore
{
    Q_OBJECT
public:
    quenmar::InMemoryKeyValueStore inner;
    bool open = false;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        while (!open)
            co_await qCoro(this, &GatedStore::opened);
        co_return co_await inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { return inner.write(key, value); }
    QCoro::Task<void> remove(QString key) override { return inner.remove(key); }
    QCoro::Task<void> deleteAll() override { return inner.deleteAll(); }
    void release()
    {
        open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

} // namespace

class TestLookPrefs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wallpaperFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<WallpaperKind>("kind");
        QTest::addColumn<QString>("presetId");
        QTest::addColumn<int>("dim");
        QTest::addColumn<int>("glass");
        QTest::newRow("not an object") << QByteArray("[1,2]") << WallpaperKind::None << "" << 45 << 0;
        QTest::newRow("empty object") << QByteArray("{}") << WallpaperKind::None << "" << 45 << 0;
        QTest::newRow("unknown preset, clamped")
            << QByteArray(R"({"choice":{"kind":"preset","id":"mars"},"dim":120,"glass":-5})") << WallpaperKind::None
            << "" << 90 << 0;
        QTest::newRow("only dim, truncated") << QByteArray(R"({"dim":12.9})") << WallpaperKind::None << "" << 12 << 0;
        QTest::newRow("negative fraction truncates to zero")
            << QByteArray(R"({"dim":-0.7,"glass":70.9})") << WallpaperKind::None << "" << 0 << 70;
        QTest::newRow("huge numbers clamp")
            << QByteArray(R"({"dim":1e300,"glass":-1e300})") << WallpaperKind::None << "" << 90 << 0;
        QTest::newRow("preset") << QByteArray(R"({"choice":{"kind":"preset","id":"dunes"},"dim":30,"glass":40})")
                                << WallpaperKind::Preset << "dunes" << 30 << 40;
        QTest::newRow("custom drops an id")
            << QByteArray(R"({"choice":{"kind":"custom","id":"dunes"}})") << WallpaperKind::Custom << "" << 45 << 0;
        QTest::newRow("unknown kind") << QByteArray(R"({"choice":{"kind":"video"},"glass":10})") << WallpaperKind::None
                                      << "" << 45 << 10;
        QTest::newRow("choice not an object")
            << QByteArray(R"({"choice":"preset","dim":5})") << WallpaperKind::None << "" << 5 << 0;
        QTest::newRow("id of the wrong type")
            << QByteArray(R"({"choice":{"kind":"preset","id":3}})") << WallpaperKind::None << "" << 45 << 0;
    }
    void wallpaperFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(WallpaperKind, kind);
        QFETCH(QString, presetId);
        QFETCH(int, dim);
        QFETCH(int, glass);
        const WallpaperPref pref = WallpaperPref::fromJson(quenmar::wire::parse(json));
        QCOMPARE(pref, (WallpaperPref{kind, presetId, dim, glass}));
    }

    void wallpaperWrongTypesFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("dim as text") << QByteArray(R"({"dim":"50"})");
        QTest::newRow("glass as bool") << QByteArray(R"({"glass":true})");
        QTest::newRow("dim null") << QByteArray(R"({"dim":null})");
    }
    void wallpaperWrongTypesFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(quenmar::wire::JsonShapeError, WallpaperPref::fromJson(quenmar::wire::parse(json)));

        // Through the store the same text reads as the default preference.
        quenmar::InMemoryKeyValueStore kv;
        QCoro::waitFor(kv.write(QString::fromLatin1(quenmar::kWallpaperKey), QString::fromUtf8(json)));
        quenmar::WallpaperStore store(kv, QString());
        QCOMPARE(QCoro::waitFor(store.read()), WallpaperPref{});
    }

    void wallpaperJsonRoundTrip()
    {
        quenmar::InMemoryKeyValueStore kv;
        quenmar::WallpaperStore store(kv, QString());
        QCOMPARE(QCoro::waitFor(store.read()), WallpaperPref{});
        const WallpaperPref pref{WallpaperKind::Preset, QStringLiteral("snowfield"), 20, 33};
        QCoro::waitFor(store.write(pref));
        QCOMPARE(kv.contents().value(QString::fromLatin1(quenmar::kWallpaperKey)),
                 QStringLiteral(R"({"choice":{"kind":"preset","id":"snowfield"},"dim":20,"glass":33})"));
        QCOMPARE(QCoro::waitFor(store.read()), pref);
        QCoro::waitFor(store.write(WallpaperPref{WallpaperKind::Custom, QString(), 0, 70}));
        QCOMPARE(kv.contents().value(QString::fromLatin1(quenmar::kWallpaperKey)),
                 QStringLiteral(R"({"choice":{"kind":"custom"},"dim":0,"glass":70})"));
        QCoro::waitFor(kv.write(QString::fromLatin1(quenmar::kWallpaperKey), QStringLiteral("{not json")));
        QCOMPARE(QCoro::waitFor(store.read()), WallpaperPref{});
        kv.setFailing(true);
        QCOMPARE(QCoro::waitFor(store.read()), WallpaperPref{});
    }

    void copyWithClamps()
    {
        const WallpaperPref base{WallpaperKind::Preset, QStringLiteral("dunes"), 45, 0};
        QCOMPARE(base.copyWith({.dim = 95}).dim, 90);
        QCOMPARE(base.copyWith({.glass = 71}).glass, 70);
        QCOMPARE(base.copyWith({.glass = -3}).glass, 0);
        const WallpaperPref none = base.copyWith({.kind = WallpaperKind::None});
        QCOMPARE(none.presetId, QStringLiteral("dunes")); // changing the kind keeps the id
        WallpaperPref wild = base;
        wild.dim = 500;
        wild.glass = 500;
        QCOMPARE(wild.copyWith({}), (WallpaperPref{WallpaperKind::Preset, QStringLiteral("dunes"), 90, 70}));
    }

    void presetsAndImages()
    {
        QCOMPARE(quenmar::wallpaperPresets().size(), 8);
        QCOMPARE(quenmar::wallpaperPresets().first().id, QStringLiteral("nightridge"));
        QCOMPARE(quenmar::presetById(QStringLiteral("tilefacade"))->title, QStringLiteral("Tile facade"));
        QVERIFY(!quenmar::presetById(QStringLiteral("Dunes")));
        QCOMPARE(quenmar::presetById(QStringLiteral("dunes"))->asset(),
                 QStringLiteral("assets/wallpapers/wp-dunes.webp"));
        QCOMPARE(quenmar::presetById(QStringLiteral("dunes"))->thumb(),
                 QStringLiteral("assets/wallpapers/wp-dunes-thumb.webp"));

        const WallpaperPref preset{WallpaperKind::Preset, QStringLiteral("dunes"), 45, 40};
        const WallpaperPref unknown{WallpaperKind::Preset, QStringLiteral("mars"), 45, 40};
        const WallpaperPref custom{WallpaperKind::Custom, QString(), 45, 40};
        const WallpaperPref none{WallpaperKind::None, QString(), 45, 40};
        const std::optional<QString> file = QStringLiteral("/tmp/wallpaper-custom");
        QCOMPARE(quenmar::wallpaperImage(preset, file), QStringLiteral("qrc:/assets/wallpapers/wp-dunes.webp"));
        QCOMPARE(quenmar::wallpaperImage(custom, file), QStringLiteral("file:///tmp/wallpaper-custom"));
        QVERIFY(!quenmar::wallpaperImage(custom, std::nullopt));
        QVERIFY(!quenmar::wallpaperImage(unknown, file));
        QVERIFY(!quenmar::wallpaperImage(none, file));
        QCOMPARE(quenmar::termAlpha(preset, std::nullopt), 0.6);
        QCOMPARE(quenmar::termAlpha(none, file), 1.0);
        QCOMPARE(quenmar::termAlpha(custom, std::nullopt), 1.0);
        QCOMPARE(quenmar::termAlpha(custom, file), 0.6);
    }

    void clampsFontSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("clamped");
        QTest::newRow("9.5") << 9.5 << 10.0;
        QTest::newRow("13") << 13.0 << 13.0;
        QTest::newRow("40") << 40.0 << 22.0;
        QTest::newRow("edge 22") << 22.0 << 22.0;
        QTest::newRow("not a number") << std::nan("") << 13.0;
    }
    void clampsFontSize()
    {
        QFETCH(double, size);
        QFETCH(double, clamped);
        QCOMPARE(quenmar::clampFontSize(size), clamped);
    }

    void themeModeLoads_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << "light" << ThemeMode::Light;
        QTest::newRow("dark") << "dark" << ThemeMode::Dark;
        QTest::newRow("capital D") << "Dark" << ThemeMode::System;
        QTest::newRow("empty") << "" << ThemeMode::System;
        QTest::newRow("absent") << QString() << ThemeMode::System;
    }
    void themeModeLoads()
    {
        QFETCH(QString, stored);
        QFETCH(ThemeMode, mode);
        GatedStore store;
        if (!stored.isNull())
            QCoro::waitFor(store.inner.write(QString::fromLatin1(quenmar::kThemeModeKey), stored));
        quenmar::ThemePrefNotifier notifier(store);
        QCOMPARE(notifier.state(), ThemeMode::System);
        store.release();
        QCoro::waitFor(notifier.loaded());
        QCOMPARE(notifier.state(), mode);
    }

    void themeChoiceBeatsLateLoad()
    {
        GatedStore store;
        QCoro::waitFor(store.inner.write(QString::fromLatin1(quenmar::kThemeModeKey), QStringLiteral("dark")));
        quenmar::ThemePrefNotifier notifier(store);
        QSignalSpy changed(&notifier, &quenmar::ThemePrefNotifier::stateChanged);
        QCoro::waitFor(notifier.set(ThemeMode::Light));
        QCOMPARE(notifier.state(), ThemeMode::Light);
        QCOMPARE(store.inner.contents().value(QString::fromLatin1(quenmar::kThemeModeKey)), QStringLiteral("light"));
        store.release();
        QCoro::waitFor(notifier.loaded());
        QCOMPARE(notifier.state(), ThemeMode::Light);
        QCOMPARE(changed.count(), 1);
    }

    void failedWriteKeepsTheNewState()
    {
        quenmar::InMemoryKeyValueStore kv;
        quenmar::ThemePrefNotifier notifier(kv);
        QCoro::waitFor(notifier.loaded());
        kv.setFailing(true);
        const std::exception_ptr failure = failureOf(notifier.set(ThemeMode::Dark));
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(quenmar::StoreError, std::rethrow_exception(failure));
        QCOMPARE(notifier.state(), ThemeMode::Dark);
    }

    void wallpaperChoiceBeatsLateLoad()
    {
        GatedStore kv;
        QCoro::waitFor(kv.inner.write(QString::fromLatin1(quenmar::kWallpaperKey),
                                      QStringLiteral(R"({"choice":{"kind":"preset","id":"dunes"}})")));
        quenmar::WallpaperStore store(kv, QString());
        quenmar::WallpaperNotifier notifier(store);
        QCOMPARE(notifier.state(), WallpaperPref{});
        const WallpaperPref chosen{WallpaperKind::None, QString(), 10, 20};
        QCoro::waitFor(notifier.set(chosen));
        kv.release();
        QCoro::waitFor(notifier.loaded());
        QCOMPARE(notifier.state(), chosen);

        // Without a choice, the stored value arrives.
        GatedStore kv2;
        QCoro::waitFor(kv2.inner.write(QString::fromLatin1(quenmar::kWallpaperKey),
                                       QStringLiteral(R"({"choice":{"kind":"preset","id":"dunes"}})")));
        quenmar::WallpaperStore store2(kv2, QString());
        quenmar::WallpaperNotifier notifier2(store2);
        kv2.release();
        QCoro::waitFor(notifier2.loaded());
        QCOMPARE(notifier2.state().presetId, QStringLiteral("dunes"));
    }

    void customPictureAndTerminalOpacity()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(QStringLiteral("photo.png"));
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not really a png");
        }
        quenmar::InMemoryKeyValueStore kv;
        quenmar::WallpaperStore store(kv, dir.filePath(QStringLiteral("support")));
        quenmar::WallpaperNotifier pref(store);
        quenmar::CustomWallpaper custom(store);
        quenmar::TermAlpha alpha(pref, custom);
        QCoro::waitFor(custom.loaded());
        QVERIFY(!custom.file());

        QCoro::waitFor(pref.set(WallpaperPref{WallpaperKind::Custom, QString(), 45, 40}));
        QCOMPARE(alpha.value(), 1.0); // the preference says custom, but there is no picture

        QVERIFY(!QCoro::waitFor(store.saveCustom(dir.filePath(QStringLiteral("missing.png")))));
        const int before = store.customRevision();
        const auto saved = QCoro::waitFor(store.saveCustom(source));
        QVERIFY(saved.has_value());
        QCOMPARE(*saved, store.customPath());
        QVERIFY(store.customRevision() > before);
        // While the picture is looked up again the terminal stays opaque.
        QList<QPair<bool, double>> seen;
        const auto watch = connect(&custom, &quenmar::CustomWallpaper::changed, this, [&] {
            seen.append({custom.isLoading(), alpha.value()});
        });
        custom.invalidate();
        QCoro::waitFor(custom.loaded());
        disconnect(watch);
        QCOMPARE(seen.first(), qMakePair(true, 1.0));
        QCOMPARE(seen.last(), qMakePair(false, 0.6));
        QCOMPARE(custom.file(), saved);
        QCOMPARE(alpha.value(), 0.6);

        QCoro::waitFor(store.clearCustom());
        QVERIFY(!QFile::exists(store.customPath()));
        custom.invalidate();
        QCoro::waitFor(custom.loaded());
        QCOMPARE(alpha.value(), 1.0);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestLookPrefs)
#include "tst_look_prefs.moc"
