// Pinned sessions: reading the list, its pure changes, and PinnedSync's writes (one at a time,
// each on the list read just before it, shown at once and taken back when they fail).

#include "common/test_main.h"
#include "support/await_task.h"
#include "support/fake_sync_service.h"

#include "core/crypto/primitives.h"
#include "core/sync/pinned.h"
#include "core/sync/sync_errors.h"
#include "core/wire/strict_json.h"

#include <QTest>

using namespace quenmar;
using quenmar::testing::awaitTask;
using testing::FakeSyncService;
using Call = FakeSyncService::Call;

Q_DECLARE_METATYPE(quenmar::PinnedDoc)

namespace {

PinnedDoc pins(std::initializer_list<const char *> keys)
{
    PinnedDoc doc;
    for (const char *key : keys) {
        const QStringList parts = QString::fromUtf8(key).split(QLatin1Char('/'));
        doc.pins.append(Pin{parts.at(0), parts.at(1)});
    }
    return doc;
}

QString keysOf(const PinnedDoc &doc)
{
    QStringList out;
    for (const Pin &p : doc.pins)
        out.append(p.key());
    return out.join(QLatin1Char(' '));
}

struct Wall
{
    FakeSyncService service;
    std::optional<QByteArray> key = crypto::randomBytes(32);
    int changes = 0;
    PinnedSync sync{service,
                    [this]() -> QCoro::Task<std::optional<QByteArray>> { co_return std::optional<QByteArray>(key); }};

    Wall()
    {
        sync.setOnChange([this] { ++changes; });
    }

    void store(const PinnedDoc &doc) { service.pinned = encryptPinnedBlob(*key, doc); }
    PinnedDoc stored() const { return *decryptPinnedBlob(*key, *service.pinned); }
    QString shown() const { return keysOf(sync.value().value()->doc); }
    bool usable() const { return sync.value().value() && sync.value().value()->usable; }
};

QCoro::Task<> noteFailure(QCoro::Task<> task, QString *error)
{
    try {
        co_await std::move(task);
    } catch (const ApiError &e) {
        *error = e.toString();
    }
}

QCoro::Task<> both(QCoro::Task<> a, QCoro::Task<> b)
{
    co_await std::move(a);
    co_await std::move(b);
}

} // namespace

class TestPinned : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<PinnedDoc>("doc");
        QTest::newRow("in order") << QByteArray(R"({"v":1,"pins":[{"m":"m1","s":"s2"},{"m":"m2","s":"s1"}]})")
                                  << pins({"m1/s2", "m2/s1"});
        QTest::newRow("same pair twice") << QByteArray(
            R"({"pins":[{"m":"a","s":"1"},{"m":"b","s":"1"},{"m":"a","s":"1"}]})")
                                         << pins({"a/1", "b/1"});
        QTest::newRow("slash or empty ids dropped") << QByteArray(
            R"({"pins":[{"m":"a/b","s":"1"},{"m":"a","s":"x/y"},{"m":"","s":"1"},{"m":"a","s":""},{"m":"a","s":"2"}]})")
                                                    << pins({"a/2"});
        QTest::newRow("entries of other shapes skipped")
            << QByteArray(R"({"pins":[1,"a/1",null,{"m":"a"},{"m":1,"s":"1"},{"m":"a","s":["1"]},{"m":"c","s":"3"}]})")
            << pins({"c/3"});
        QTest::newRow("pins not a list") << QByteArray(R"({"v":1,"pins":{"m":"a","s":"1"}})") << PinnedDoc{};
        QTest::newRow("no pins") << QByteArray(R"({"v":1})") << PinnedDoc{};
        QTest::newRow("not an object") << QByteArray(R"([{"m":"a","s":"1"}])") << PinnedDoc{};
        QTest::newRow("other version read alike")
            << QByteArray(R"({"v":2,"pins":[{"m":"a","s":"1"}]})") << pins({"a/1"});
    }

    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(PinnedDoc, doc);
        QCOMPARE(keysOf(PinnedDoc::parse(wire::parse(json))), keysOf(doc));
    }

    void changes()
    {
        const PinnedDoc abc = pins({"m/a", "m/b", "m/c"});
        const PinnedDoc copy = abc;
        QCOMPARE(keysOf(abc.toggle("m", "b")), QStringLiteral("m/a m/c"));
        QCOMPARE(keysOf(abc.toggle("m", "b").toggle("m", "b")), QStringLiteral("m/a m/c m/b"));
        QCOMPARE(keysOf(abc.pin("m", "a")), keysOf(abc));
        QCOMPARE(keysOf(abc.unpin("m", "z")), keysOf(abc));
        QCOMPARE(keysOf(abc.move(Pin{"m", "a"}, Pin{"m", "c"}, Side::after)), QStringLiteral("m/b m/c m/a"));
        QCOMPARE(keysOf(abc.move(Pin{"m", "c"}, Pin{"m", "a"}, Side::before)), QStringLiteral("m/c m/a m/b"));
        QCOMPARE(keysOf(abc.move(Pin{"m", "a"}, Pin{"m", "a"}, Side::after)), keysOf(abc));
        QCOMPARE(keysOf(abc.move(Pin{"m", "a"}, Pin{"x", "gone"}, Side::after)), keysOf(abc));
        QVERIFY(abc.has("m", "b") && !abc.has("m", "d"));
        QCOMPARE(abc, copy);
        QCOMPARE(wire::dump(PinnedDoc{}.toJson()), QByteArray(R"({"v":1,"pins":[]})"));
        QCOMPARE(PinnedDoc::parse(wire::parse(wire::dump(abc.toJson()))), abc);
    }

    void load_data()
    {
        // 0 no key, 1 no blob, 2 blob, 3 other key, 4 damaged JSON, 5 not base64, 6 not UTF-8
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("failed"); // the value is the error
        QTest::newRow("no data key") << 0 << "" << false << "WorkspaceLockedException" << false;
        QTest::newRow("no blob") << 1 << "" << true << "" << false;
        QTest::newRow("blob") << 2 << "m/a m/b" << true << "" << false;
        QTest::newRow("blob of another key") << 3 << "" << false << "WorkspacesUnreadableException" << false;
        QTest::newRow("opens to damaged JSON") << 4 << "" << true << "" << false;
        QTest::newRow("not base64") << 5 << "" << false << "" << true;
        QTest::newRow("opens to bytes that are not UTF-8") << 6 << "" << true << "" << false;
    }

    void load()
    {
        QFETCH(int, setup);
        QFETCH(QString, shown);
        QFETCH(bool, usable);
        QFETCH(QString, reason);
        QFETCH(bool, failed);
        Wall wall;
        if (setup == 0)
            wall.key.reset();
        if (setup == 2)
            wall.store(pins({"m/a", "m/b"}));
        if (setup == 3)
            wall.service.pinned = encryptPinnedBlob(crypto::randomBytes(32), pins({"m/a"}));
        if (setup == 4)
            wall.service.pinned = crypto::b64(crypto::seal(*wall.key, "{\"pins\":", "quenmar/v1/pinned"));
        if (setup == 5)
            wall.service.pinned = QStringLiteral("%%%");
        if (setup == 6)
            wall.service.pinned = crypto::b64(crypto::seal(*wall.key, "{\"pins\":\"\xff\"}", "quenmar/v1/pinned"));
        QVERIFY(wall.sync.value().isLoading());
        awaitTask(wall.sync.load());
        QVERIFY(!wall.sync.value().isLoading());
        QCOMPARE(wall.sync.value().hasError(), failed);
        if (!failed)
            QCOMPARE(wall.shown(), shown);
        QCOMPARE(wall.usable(), usable);
        if (reason.isEmpty()) {
            QVERIFY(!wall.sync.unusableReason());
        } else {
            try {
                std::rethrow_exception(wall.sync.unusableReason());
            } catch (const Error &e) {
                QCOMPARE(e.typeName(), reason);
            }
        }
        QVERIFY(wall.changes >= 2);
    }

    // A list that opened to something that is not JSON takes pins; the first change writes a
    // good list over it. One that is not base64 takes none and keeps what the service holds.
    void damagedListIsOverwrittenByTheNextChange_data()
    {
        QTest::addColumn<QString>("blob"); // "" for a sealed box of bad JSON
        QTest::addColumn<bool>("writable");
        QTest::newRow("bad JSON") << QString() << true;
        QTest::newRow("bad base64") << QStringLiteral("not*base64") << false;
    }

    void damagedListIsOverwrittenByTheNextChange()
    {
        QFETCH(QString, blob);
        QFETCH(bool, writable);
        Wall wall;
        wall.service.pinned =
            blob.isEmpty() ? crypto::b64(crypto::seal(*wall.key, "not json", "quenmar/v1/pinned")) : blob;
        awaitTask(wall.sync.load());
        if (writable) {
            awaitTask(wall.sync.toggle("m", "a"));
            QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/a"));
            QCOMPARE(wall.shown(), QStringLiteral("m/a"));
        } else {
            QVERIFY_THROWS_EXCEPTION(SyncFormatError, awaitTask(wall.sync.toggle("m", "a")));
            QCOMPARE(wall.service.pinned, std::optional<QString>(blob));
            QCOMPARE(wall.service.count(Call::putPinnedBlob), 0);
        }
    }

    void failedLoadIsTheValuesError()
    {
        Wall wall;
        wall.service.failing.insert(Call::pinnedBlob);
        awaitTask(wall.sync.load());
        QVERIFY(wall.sync.value().hasError());
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(wall.sync.toggle("m", "a")));
        awaitTask(wall.sync.forget("m", "a"));
        QCOMPARE(wall.service.count(Call::putPinnedBlob), 0);
    }

    // Not usable: toggle and move fail with the reason, forget is silent; nothing is written.
    void unusableWallRefusesChanges_data()
    {
        QTest::addColumn<bool>("noKey");
        QTest::newRow("no data key") << true;
        QTest::newRow("blob of another key") << false;
    }

    void unusableWallRefusesChanges()
    {
        QFETCH(bool, noKey);
        Wall wall;
        wall.store(pins({"m/a"}));
        const QString blob = *wall.service.pinned;
        if (noKey)
            wall.key.reset();
        else
            wall.key = crypto::randomBytes(32);
        awaitTask(wall.sync.load());
        if (noKey) {
            QVERIFY_THROWS_EXCEPTION(WorkspaceLockedException, awaitTask(wall.sync.toggle("m", "b")));
            QVERIFY_THROWS_EXCEPTION(WorkspaceLockedException,
                                     awaitTask(wall.sync.move(Pin{"m", "a"}, Pin{"m", "a"}, Side::after)));
        } else {
            QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException, awaitTask(wall.sync.toggle("m", "b")));
            QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException,
                                     awaitTask(wall.sync.move(Pin{"m", "a"}, Pin{"m", "a"}, Side::after)));
        }
        awaitTask(wall.sync.forget("m", "a"));
        QCOMPARE(wall.service.count(Call::putPinnedBlob), 0);
        QCOMPARE(*wall.service.pinned, blob);
    }

    // A key that went away (or a blob that stopped opening) after the load: the write finds
    // it out on its fresh read and writes nothing.
    void writeFindsTheWallUnusable()
    {
        Wall wall;
        awaitTask(wall.sync.load());
        wall.service.pinned = encryptPinnedBlob(crypto::randomBytes(32), pins({"x/1"}));
        const QString blob = *wall.service.pinned;
        QVERIFY_THROWS_EXCEPTION(WorkspacesUnreadableException, awaitTask(wall.sync.toggle("m", "a")));
        QCOMPARE(*wall.service.pinned, blob);
        QVERIFY(!wall.usable());
        QCOMPARE(wall.shown(), QString());
    }

    void toggleShowsAtOnceAndSaves()
    {
        Wall wall;
        wall.store(pins({"m/a"}));
        awaitTask(wall.sync.load());
        wall.service.holding.insert(Call::putPinnedBlob);
        auto toggling = wall.sync.toggle("m", "b");
        QCOMPARE(wall.shown(), QStringLiteral("m/a m/b"));
        QTRY_VERIFY(wall.service.held() == 1);
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/a"));
        wall.service.holding.clear();
        wall.service.release();
        awaitTask(std::move(toggling));
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/a m/b"));
        QCOMPARE(wall.shown(), QStringLiteral("m/a m/b"));
        awaitTask(wall.sync.toggle("m", "a"));
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/b"));
        awaitTask(wall.sync.toggle("m", "a"));
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/b m/a"));
    }

    void pinsMadeAtOnceBothSurvive()
    {
        Wall wall;
        awaitTask(wall.sync.load());
        auto both = [&]() -> QCoro::Task<> {
            auto a = wall.sync.toggle("m", "a");
            auto b = wall.sync.toggle("m", "b");
            auto c = wall.sync.toggle("n", "c");
            co_await std::move(a);
            co_await std::move(b);
            co_await std::move(c);
        };
        awaitTask(both());
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/a m/b n/c"));
        QCOMPARE(wall.shown(), QStringLiteral("m/a m/b n/c"));
    }

    void anotherDevicesPinIsKept()
    {
        Wall wall;
        wall.store(pins({"m/a"}));
        awaitTask(wall.sync.load());
        wall.store(pins({"m/a", "x/1"})); // saved by another device since
        awaitTask(wall.sync.toggle("m", "b"));
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/a x/1 m/b"));
        QCOMPARE(wall.shown(), QStringLiteral("m/a x/1 m/b"));
    }

    void failedWriteShowsWhatTheServiceHolds()
    {
        Wall wall;
        wall.store(pins({"m/a"}));
        awaitTask(wall.sync.load());
        wall.service.failing.insert(Call::putPinnedBlob);
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(wall.sync.toggle("m", "b")));
        QCOMPARE(wall.shown(), QStringLiteral("m/a"));
        QVERIFY(wall.usable());
        // A read that fails takes the change back too.
        wall.service.failing = {Call::pinnedBlob};
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(wall.sync.toggle("m", "a")));
        QCOMPARE(wall.shown(), QStringLiteral("m/a"));
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/a"));
    }

    // The first of two changes fails while the second waits: the second is still shown and
    // then saved, the first is gone.
    void failedWriteKeepsTheChangeAfterIt()
    {
        Wall wall;
        awaitTask(wall.sync.load());
        wall.service.holding.insert(Call::putPinnedBlob);
        QString error;
        auto first = noteFailure(wall.sync.toggle("m", "a"), &error);
        auto second = wall.sync.toggle("m", "b");
        auto running = both(std::move(first), std::move(second));
        QTRY_VERIFY(wall.service.held() == 1);
        QCOMPARE(wall.shown(), QStringLiteral("m/a m/b"));
        // The first put fails; the second then waits at its own put.
        wall.service.failing.insert(Call::putPinnedBlob);
        wall.service.release();
        QTRY_VERIFY(!error.isEmpty() && wall.service.held() == 1);
        QCOMPARE(wall.shown(), QStringLiteral("m/b"));
        wall.service.failing.clear();
        wall.service.holding.clear();
        wall.service.release();
        awaitTask(std::move(running));
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/b"));
        QCOMPARE(wall.shown(), QStringLiteral("m/b"));
    }

    void forgetSendsNothingForAnUnpinnedSession()
    {
        Wall wall;
        wall.store(pins({"m/a"}));
        awaitTask(wall.sync.load());
        const int requests = wall.service.calls.size();
        awaitTask(wall.sync.forget("m", "b"));
        QCOMPARE(wall.service.calls.size(), requests);
        awaitTask(wall.sync.forget("m", "a"));
        QCOMPARE(keysOf(wall.stored()), QString());
        wall.service.failing.insert(Call::putPinnedBlob);
        wall.store(pins({"m/c"}));
        awaitTask(wall.sync.load());
        awaitTask(wall.sync.forget("m", "c")); // its failure is swallowed
        QCOMPARE(wall.shown(), QStringLiteral("m/c"));
    }

    void moveIsWrittenEvenWhenTheOrderStays()
    {
        Wall wall;
        wall.store(pins({"m/a", "m/b", "m/c"}));
        awaitTask(wall.sync.load());
        awaitTask(wall.sync.move(Pin{"m", "a"}, Pin{"m", "c"}, Side::after));
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/b m/c m/a"));
        awaitTask(wall.sync.move(Pin{"m", "b"}, Pin{"m", "b"}, Side::before));
        QCOMPARE(wall.service.count(Call::putPinnedBlob), 2);
        QCOMPARE(keysOf(wall.stored()), QStringLiteral("m/b m/c m/a"));
    }

    void changeBeforeTheFirstLoadWaitsForIt()
    {
        Wall wall;
        wall.store(pins({"m/a"}));
        awaitTask(wall.sync.toggle("m", "a"));
        QCOMPARE(keysOf(wall.stored()), QString());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPinned)
#include "tst_pinned.moc"
