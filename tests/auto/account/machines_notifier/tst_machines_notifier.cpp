// The machine list: polling, the retry ladder, stale and error states, one request for many
// refreshes, the cache, what a sign-out drops, and the lifecycle's reactions. Time is a manual
// clock; the service is canned.
#include "common/test_main.h"
#include "core/account/app_lifecycle.h"
#include "core/account/machines_notifier.h"
#include "core/account/push_registrar.h"
#include "core/async/completer.h"

#include "support/account_test_support.h"
#include "support/canned_http_server.h"
#include "support/fake_host.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;
using namespace std::chrono_literals;

namespace {

const QByteArray kTwoMachines =
    R"({"latest_build":"b9","machines":[{"id":"m1","label":"desk","last_seen":1700000000000,"build":"b8"},{"id":"m2"}]})";

// A store whose reads can be held until released, to finish them late.
class GatedStore final : public KeyValueStore
{
public:
    InMemoryKeyValueStore inner;
    bool holdReads = false;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (holdReads) {
            async::Completer<bool> gate;
            m_gates << gate;
            co_await gate.future();
        }
        co_return co_await inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { return inner.write(key, value); }
    QCoro::Task<void> remove(QString key) override { return inner.remove(key); }
    QCoro::Task<void> deleteAll() override { return inner.deleteAll(); }

    void release()
    {
        for (async::Completer<bool> &gate : std::exchange(m_gates, {}))
            gate.complete(true);
    }

private:
    QList<async::Completer<bool>> m_gates;
};

struct Rig
{
    CannedHttpServer server;
    ApiClient api{server.baseUrl()};
    GatedStore store;
    ManualClock clock;
    bool foreground = true;
    MachinesNotifier machines{api, store, [this] { return foreground; }, clock};

    Rig() { api.setToken(QStringLiteral("T")); }

    // Moves time on and lets a fetch the timers started finish.
    void advance(std::chrono::milliseconds step)
    {
        clock.advance(step);
        settle();
    }
    // Waits for the fetch in flight, if any (refresh() joins it rather than starting one).
    void settle()
    {
        if (machines.fetching())
            awaitTask(machines.refresh());
    }
};

} // namespace

class TestMachinesNotifier final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startDoesNotWaitForTheCache();
    void retryLadderAndReset();
    void noRetry_data();
    void noRetry();
    void staleVersusError();
    void threeRefreshesOneRequest();
    void noPollInTheBackground();
    void lateFetchDroppedAfterReset();
    void cacheRoundTrip();
    void lateCacheLoadLosesToFetch();
    void badCacheValue_data();
    void badCacheValue();
    void lifecycle_data();
    void lifecycle();
    void lastSeenText_data();
    void lastSeenText();
    void shortId_data();
    void shortId();
};

void TestMachinesNotifier::retryLadderAndReset()
{
    Rig rig;
    rig.server.respond(500, "{}");
    awaitTask(rig.machines.refresh());
    QCOMPARE(rig.server.requests().size(), 1);
    // Each failure waits one step longer, up to a minute.
    const QList<std::chrono::milliseconds> ladder{5s, 10s, 20s, 40s, 60s, 60s};
    for (qsizetype i = 0; i < ladder.size(); ++i) {
        QCOMPARE(rig.clock.activeTimers(), 1);
        QCOMPARE(rig.clock.nextDue(), std::optional(ladder.at(i)));
        rig.clock.advance(ladder.at(i) - 1ms);
        QCOMPARE(rig.server.requests().size(), i + 1);
        rig.advance(1ms);
        QCOMPARE(rig.server.requests().size(), i + 2);
    }
    // A success resets the ladder: the next poll is 15 s away, and the next failure retries
    // after 5 s again.
    rig.server.respond(200, kTwoMachines);
    rig.advance(60s);
    QCOMPARE(rig.machines.failures(), 0);
    QVERIFY(rig.machines.pollPending());
    QCOMPARE(rig.clock.nextDue(), std::optional(15s));
    rig.server.respond(500, "{}");
    rig.advance(15s);
    QVERIFY(rig.machines.retryPending());
    QCOMPARE(rig.clock.nextDue(), std::optional(5s));
}

void TestMachinesNotifier::noRetry_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("signOutBeforeRetry");
    QTest::addColumn<int>("requests");
    QTest::newRow("401 unauthorized") << 401 << QByteArray(R"({"error":"unauthorized"})") << false << 1;
    QTest::newRow("401 other word") << 401 << QByteArray(R"({"error":"bad credentials"})") << false << 1;
    QTest::newRow("signed out before the retry") << 500 << QByteArray("{}") << true << 1;
}

void TestMachinesNotifier::noRetry()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, signOutBeforeRetry);
    QFETCH(int, requests);
    Rig rig;
    rig.server.respond(status, body);
    awaitTask(rig.machines.refresh());
    if (signOutBeforeRetry) {
        QVERIFY(rig.machines.retryPending());
        rig.api.setToken(std::nullopt);
        rig.clock.advance(5s);
    } else {
        QCOMPARE(rig.machines.failures(), 0);
    }
    QCOMPARE(rig.clock.activeTimers(), 0);
    rig.clock.advance(10min);
    QCOMPARE(rig.server.requests().size(), requests);
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Error);
}

void TestMachinesNotifier::staleVersusError()
{
    Rig rig;
    QSignalSpy changed(&rig.machines, &MachinesNotifier::changed);
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Loading);
    rig.server.respond(503, R"({"error":"busy"})");
    awaitTask(rig.machines.refresh());
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Error);
    try {
        std::rethrow_exception(rig.machines.error());
    } catch (const ApiError &e) {
        QCOMPARE(e.status(), 503);
    }

    rig.server.respond(200, kTwoMachines);
    awaitTask(rig.machines.refresh());
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Data);
    const MachinesState fresh = *rig.machines.state();
    QCOMPARE(fresh.stale, false);
    QCOMPARE(fresh.at, std::optional(rig.clock.nowMs()));
    QCOMPARE(fresh.latestBuild, std::optional(QStringLiteral("b9")));
    QCOMPARE(fresh.machines.size(), 2);
    QCOMPARE(fresh.machines.at(0).build, std::optional(QStringLiteral("b8")));

    rig.server.respond(500, "{}");
    rig.clock.advance(1s);
    awaitTask(rig.machines.refresh());
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Data);
    MachinesState stale = fresh;
    stale.stale = true;
    QCOMPARE(*rig.machines.state(), stale);
    QCOMPARE(changed.size(), 3);
}

void TestMachinesNotifier::threeRefreshesOneRequest()
{
    Rig rig;
    rig.server.respond(200, kTwoMachines);
    rig.server.setHolding(true);
    QCoro::Task<> a = rig.machines.refresh();
    QCoro::Task<> b = rig.machines.refresh();
    QCoro::Task<> c = rig.machines.refresh();
    QTRY_COMPARE(rig.server.requests().size(), 1);
    rig.server.release();
    awaitTask(std::move(a));
    awaitTask(std::move(b));
    awaitTask(std::move(c));
    QCOMPARE(rig.server.requests().size(), 1);
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Data);
    // Once it ended, the next refresh is a new fetch.
    rig.server.setHolding(false);
    awaitTask(rig.machines.refresh());
    QCOMPARE(rig.server.requests().size(), 2);
}

void TestMachinesNotifier::noPollInTheBackground()
{
    Rig rig;
    rig.server.respond(200, kTwoMachines);
    awaitTask(rig.machines.refresh());
    rig.advance(15s);
    QCOMPARE(rig.server.requests().size(), 2);
    rig.foreground = false;
    rig.clock.advance(15s);
    QCOMPARE(rig.clock.activeTimers(), 0);
    rig.clock.advance(10min);
    QCOMPARE(rig.server.requests().size(), 2);
    // Signed out in the foreground: the poll rests as well.
    rig.foreground = true;
    awaitTask(rig.machines.refresh());
    rig.api.setToken(std::nullopt);
    rig.clock.advance(15s);
    QCOMPARE(rig.clock.activeTimers(), 0);
    QCOMPARE(rig.server.requests().size(), 3);
}

void TestMachinesNotifier::lateFetchDroppedAfterReset()
{
    Rig rig;
    rig.server.respond(200, kTwoMachines);
    rig.server.setHolding(true);
    QCoro::Task<> late = rig.machines.refresh();
    QTRY_COMPARE(rig.server.requests().size(), 1);
    rig.machines.reset();
    rig.server.release();
    awaitTask(std::move(late));
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Loading);
    QCOMPARE(rig.clock.activeTimers(), 0);
    QVERIFY(!rig.store.inner.contents().contains(QStringLiteral("cache:machines")));
    // The next account's refresh is a fetch of its own.
    rig.server.setHolding(false);
    awaitTask(rig.machines.refresh());
    QCOMPARE(rig.server.requests().size(), 2);
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Data);
}

void TestMachinesNotifier::cacheRoundTrip()
{
    Rig rig;
    rig.server.respond(200, kTwoMachines);
    awaitTask(rig.machines.refresh());
    const QString cached = rig.store.inner.contents().value(QStringLiteral("cache:machines"));
    QCOMPARE(cached,
             QStringLiteral(R"({"at":%1,"latest_build":"b9","machines":[)"
                            R"({"id":"m1","label":"desk","last_seen":1700000000000,"build":"b8"},)"
                            R"({"id":"m2","label":"","last_seen":null,"build":null}]})")
                 .arg(rig.clock.nowMs()));

    MachinesNotifier next(
        rig.api, rig.store, [] { return true; }, rig.clock);
    awaitTask(next.loadCache());
    QCOMPARE(next.status(), MachinesNotifier::Status::Data);
    MachinesState expected = *rig.machines.state();
    expected.stale = true;
    QCOMPARE(*next.state(), expected);
    // A loaded list is never replaced by the cache.
    awaitTask(rig.machines.loadCache());
    QCOMPARE(rig.machines.state()->stale, false);
}

// The start reads the cache and fetches at the same time: the fetch is on its way while the
// cache read still waits, and the cache, read last, does not replace the fresh list.
void TestMachinesNotifier::startDoesNotWaitForTheCache()
{
    Rig rig;
    awaitTask(rig.store.write(QStringLiteral("cache:machines"),
                              QStringLiteral(R"({"at":1,"latest_build":null,"machines":[{"id":"old"}]})")));
    rig.store.holdReads = true;
    rig.server.respond(200, kTwoMachines);
    rig.machines.start();
    QVERIFY(rig.machines.fetching());
    QTRY_COMPARE(rig.machines.status(), MachinesNotifier::Status::Data);
    QCOMPARE(rig.machines.state()->machines.at(0).id, QStringLiteral("m1"));
    rig.store.release();
    QTest::qWait(20);
    QCOMPARE(rig.machines.state()->stale, false);
    QCOMPARE(rig.machines.state()->machines.at(0).id, QStringLiteral("m1"));
}

void TestMachinesNotifier::lateCacheLoadLosesToFetch()
{
    Rig rig;
    awaitTask(rig.store.write(QStringLiteral("cache:machines"),
                              QStringLiteral(R"({"at":1,"latest_build":null,"machines":[{"id":"old"}]})")));
    rig.store.holdReads = true;
    QCoro::Task<> load = rig.machines.loadCache();
    rig.server.respond(200, kTwoMachines);
    awaitTask(rig.machines.refresh());
    rig.store.release();
    awaitTask(std::move(load));
    QCOMPARE(rig.machines.state()->stale, false);
    QCOMPARE(rig.machines.state()->machines.at(0).id, QStringLiteral("m1"));

    // A cache read that ends after a sign-out publishes nothing either.
    Rig other;
    awaitTask(other.store.write(QStringLiteral("cache:machines"),
                                QStringLiteral(R"({"at":1,"latest_build":null,"machines":[]})")));
    other.store.holdReads = true;
    QCoro::Task<> dropped = other.machines.loadCache();
    other.machines.reset();
    other.store.release();
    awaitTask(std::move(dropped));
    QCOMPARE(other.machines.status(), MachinesNotifier::Status::Loading);
}

void TestMachinesNotifier::badCacheValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("not JSON") << "{machines";
    QTest::newRow("a list") << "[]";
    QTest::newRow("no machines") << R"({"at":1})";
    QTest::newRow("machines not a list") << R"({"machines":3})";
    QTest::newRow("machine without id") << R"({"machines":[{"label":"x"}]})";
    QTest::newRow("at not an integer") << R"({"at":"yesterday","machines":[]})";
    QTest::newRow("build list not text") << R"({"latest_build":7,"machines":[]})";
}

void TestMachinesNotifier::badCacheValue()
{
    QFETCH(QString, value);
    Rig rig;
    awaitTask(rig.store.write(QStringLiteral("cache:machines"), value));
    awaitTask(rig.machines.loadCache());
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Loading);
    // A failing read changes nothing either.
    rig.store.inner.setFailing(true);
    awaitTask(rig.machines.loadCache());
    QCOMPARE(rig.machines.status(), MachinesNotifier::Status::Loading);
}

void TestMachinesNotifier::lifecycle_data()
{
    QTest::addColumn<QString>("list");      // "none", "fresh" or "stale" before the changes
    QTest::addColumn<QList<int>>("states"); // AppState values, in order
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<int>("tick");
    QTest::addColumn<int>("refreshes");
    QTest::addColumn<int>("badgeClears");
    auto s = [](std::initializer_list<AppState> list) {
        QList<int> out;
        for (AppState a : list)
            out << int(a);
        return out;
    };
    using A = AppState;
    QTest::newRow("resumed with no list") << "none" << s({A::resumed}) << true << 0 << 1 << 0;
    QTest::newRow("resumed with a fresh list") << "fresh" << s({A::resumed}) << true << 0 << 0 << 0;
    QTest::newRow("inactive then resumed, stale list")
        << "stale" << s({A::inactive, A::resumed}) << true << 0 << 1 << 0;
    QTest::newRow("inactive then resumed, fresh list")
        << "fresh" << s({A::inactive, A::resumed}) << true << 0 << 0 << 0;
    QTest::newRow("hidden is foreground") << "fresh" << s({A::hidden}) << true << 0 << 0 << 0;
    QTest::newRow("paused then resumed") << "fresh" << s({A::paused, A::resumed}) << true << 1 << 1 << 1;
    QTest::newRow("paused then inactive") << "fresh" << s({A::paused, A::inactive}) << true << 1 << 1 << 1;
    QTest::newRow("paused twice") << "fresh" << s({A::paused, A::hidden, A::paused, A::resumed}) << true << 2 << 2 << 2;
    QTest::newRow("paused") << "none" << s({A::paused}) << false << 0 << 0 << 0;
    QTest::newRow("detached") << "fresh" << s({A::detached}) << false << 0 << 0 << 0;
}

void TestMachinesNotifier::lifecycle()
{
    QFETCH(QString, list);
    QFETCH(QList<int>, states);
    QFETCH(bool, foreground);
    QFETCH(int, tick);
    QFETCH(int, refreshes);
    QFETCH(int, badgeClears);

    Rig rig;
    FakeHost host;
    host.install(PushRegistrar::kChannel, FakeHost::Behaviour::Answer);
    PushRegistrar push(rig.api, rig.store, host.app());
    if (list != QLatin1String("none")) {
        rig.server.respond(200, kTwoMachines);
        awaitTask(rig.machines.refresh());
        if (list == QLatin1String("stale")) {
            rig.server.respond(500, "{}");
            awaitTask(rig.machines.refresh());
        }
        rig.server.clearRequests();
    }
    rig.server.respond(200, kTwoMachines);
    AppLifecycle lifecycle(&rig.machines, &push);
    QSignalSpy ticks(&lifecycle, &AppLifecycle::resumeTickChanged);
    for (int state : states) {
        lifecycle.onStateChanged(AppState(state));
        rig.settle();
    }
    QCOMPARE(lifecycle.foreground(), foreground);
    QCOMPARE(lifecycle.resumeTick(), tick);
    QCOMPARE(ticks.size(), tick);
    QCOMPARE(rig.server.requests().size(), refreshes);
    QTRY_COMPARE(host.callsOn(PushRegistrar::kChannel).size(), badgeClears);
    for (const auto &call : host.callsOn(PushRegistrar::kChannel)) {
        QCOMPARE(call.method, QStringLiteral("setBadge"));
        QCOMPARE(call.arguments.toInt(-1), 0);
    }
}

void TestMachinesNotifier::lastSeenText_data()
{
    QTest::addColumn<qint64>("ago"); // -1 for none, -2 for a zero time
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(-1) << "never connected";
    QTest::newRow("zero") << qint64(-2) << "never connected";
    QTest::newRow("just now") << qint64(0) << "online";
    QTest::newRow("299999 ms") << qint64(299999) << "online";
    QTest::newRow("300000 ms") << qint64(300000) << "last seen 5m ago";
    QTest::newRow("hour less 1 ms") << qint64(3600000 - 1) << "last seen 59m ago";
    QTest::newRow("one hour") << qint64(3600000) << "last seen 1h ago";
    QTest::newRow("day less 1 ms") << qint64(86400000 - 1) << "last seen 23h ago";
    QTest::newRow("one day") << qint64(86400000) << "last seen 1d ago";
    QTest::newRow("ten days") << qint64(864000000) << "last seen 10d ago";
}

void TestMachinesNotifier::lastSeenText()
{
    QFETCH(qint64, ago);
    QFETCH(QString, text);
    const int64_t now = 1'700'000'000'000;
    const std::optional<int64_t> seen = ago == -1 ? std::nullopt : std::optional<int64_t>(ago == -2 ? 0 : now - ago);
    QCOMPARE(quenmar::lastSeenText(seen, now), text);
}

void TestMachinesNotifier::shortId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << "m1"
                           << "m1";
    QTest::newRow("24 characters") << "abcdefghijklmnopqrstuvwx"
                                   << "abcdefghijklmnopqrstuvwx";
    QTest::newRow("30 characters") << "abcdefghijklmnopqrstuvwxyz0123" << QStringLiteral("abcdefghijkl\u2026yz0123");
}

void TestMachinesNotifier::shortId()
{
    QFETCH(QString, id);
    QFETCH(QString, shown);
    QCOMPARE(quenmar::shortId(id), shown);
}

QUENMAR_TEST_GUILESS_MAIN(TestMachinesNotifier)
#include "tst_machines_notifier.moc"
