// The asynchronous kinds of the state container: futures, async notifiers and streams, with
// their AsyncValue (previous value kept through loading and error), superseded builds, read
// leases, futures watched by other members, and what happens to pending futures when their
// member goes.

#include "common/test_main.h"
#include "core/state/container.h"

#include "support/state_test_support.h"

#include <QHash>
#include <QTest>

#include <deque>
#include <stdexcept>

using namespace quenmar::state;
namespace qt = quenmar::testing;

namespace {

struct Record
{
    QHash<QString, int> builds;
    QHash<QString, int> disposes;
    std::deque<qt::Gate> gates; // one per asynchronous build, in the order they started
    bool fail = false;
    bool watchStale = true;
    int slowAlive = 0;
    int slowFinished = 0;
    QString account = QStringLiteral("alice");
    StreamRef<int> feed;

    qt::Gate &newGate() { return gates.emplace_back(); }
};
Record g;

void counted(Ref &ref, const QString &name)
{
    ++g.builds[name];
    ref.onDispose([name] { ++g.disposes[name]; });
}

template<typename T>
QString describe(const AsyncValue<T> &v)
{
    QString kept;
    if (v.hasValue())
        kept = QStringLiteral(" (%1)").arg(*v.value());
    if (v.isData())
        return QStringLiteral("data %1").arg(*v.value());
    if (v.isLoading())
        return QStringLiteral("loading") + kept;
    QString what = QStringLiteral("?");
    if (const auto *e = v.template errorAs<std::exception>())
        what = QString::fromUtf8(e->what());
    return QStringLiteral("error ") + what + kept;
}

class Counter final : public StateNotifier<int>
{
public:
    Counter() : StateNotifier(0) {}
    void add() { setState(state() + 1); }
};

constexpr Options autoRelease{.release = Release::WhenUnwatched};

const auto inputProvider = StateNotifierProvider<Counter>("inputProvider");

// Waits at a new gate, then echoes the input it watched when it started.
const auto echoProvider = FutureProvider<QString>("echoProvider", autoRelease, [](Ref &ref) -> QCoro::Task<QString> {
    counted(ref, QStringLiteral("echo"));
    const int input = ref.watch(inputProvider);
    qt::Gate &gate = g.newGate();
    co_await gate.wait();
    if (g.fail)
        throw std::runtime_error("echo failed");
    co_return QStringLiteral("v%1").arg(input);
});

Provider<int> countedProvider(const char *name, int value)
{
    return Provider<int>(QString::fromLatin1(name), autoRelease, [name = QString::fromLatin1(name), value](Ref &ref) {
        counted(ref, name);
        return value;
    });
}
const auto survivorProvider = countedProvider("survivor", 1);
const auto staleProvider = countedProvider("stale", 10);

// Watches its members only after a wait.
const auto lateWatcher = FutureProvider<int>("lateWatcher", autoRelease, [](Ref &ref) -> QCoro::Task<int> {
    counted(ref, QStringLiteral("lateWatcher"));
    ref.watch(inputProvider);
    co_await g.newGate().wait();
    co_return ref.watch(survivorProvider) + (g.watchStale ? ref.watch(staleProvider) : 0);
});

// A value that a move would empty.
const auto sharedValue =
    FutureProvider<std::shared_ptr<int>>("sharedValue", [](Ref &) -> QCoro::Task<std::shared_ptr<int>> {
        co_await g.newGate().wait();
        co_return std::make_shared<int>(7);
    });

const auto tickerStream = StreamProvider<int>("tickerStream", autoRelease, [](StreamRef<int> &ref) {
    counted(ref, QStringLiteral("ticker"));
    g.feed = ref;
});

class Tally final : public AsyncNotifier<int>
{
public:
    QCoro::Task<int> build(Ref &ref) override
    {
        counted(ref, QStringLiteral("tally"));
        co_await g.newGate().wait();
        co_return 10;
    }
    void set(int v) { setData(v); }
    void fail() { setError(std::make_exception_ptr(std::runtime_error("tally failed"))); }
    void reload() { setLoading(); }
};
const auto tallyProvider = AsyncNotifierProvider<Tally>("tallyProvider", autoRelease);

// Touches itself after its wait, as a notifier's build does.
class Slow final : public AsyncNotifier<int, QString>
{
public:
    Slow() { ++g.slowAlive; }
    ~Slow() override { --g.slowAlive; }
    QCoro::Task<int> build(Ref &, const QString &id) override
    {
        co_await g.newGate().wait();
        m_finished = true;
        g.slowFinished += m_finished;
        co_return int(id.size());
    }

private:
    bool m_finished = false;
};
const auto slowFamily = AsyncNotifierFamily<Slow, QString>("slowFamily", autoRelease);

const auto engineFamily = FutureFamily<QString, QString>("engineFamily", autoRelease,
                                                         [](Ref &ref, const QString &id) -> QCoro::Task<QString> {
                                                             const QString name = QStringLiteral("engine:") + id;
                                                             counted(ref, name);
                                                             const int n = g.builds[name];
                                                             co_await g.newGate().wait();
                                                             co_return id + u'#' + QString::number(n);
                                                         });

QCoro::Task<void> publishWhenReady(QCoro::Task<QString> engine, StreamRef<QString> out)
{
    try {
        const QString e = co_await std::move(engine);
        out.add(QStringLiteral("ports of ") + e);
    } catch (const std::exception &) {
        // The engine went; so did this build.
    }
}

// Restarts whenever its machine's engine future is replaced.
const auto portsFamily =
    StreamFamily<QString, QString>("portsFamily", autoRelease, [](StreamRef<QString> &ref, const QString &id) {
        counted(ref, QStringLiteral("ports:") + id);
        [[maybe_unused]] auto running = publishWhenReady(ref.watch(engineFamily(id).future()), ref);
    });

const auto profileProvider = FutureProvider<QString>(
    "profileProvider", {.release = Release::WhenUnwatched, .accountBound = true}, [](Ref &ref) -> QCoro::Task<QString> {
        counted(ref, QStringLiteral("profile"));
        const QString who = g.account;
        co_await g.newGate().wait();
        co_return who;
    });

} // namespace

namespace late {
extern const Provider<int> plainB;
// Watches B only after a wait: the cycle forms when B already depends on it.
const FutureProvider<int> futureA("futureA", [](Ref &ref) -> QCoro::Task<int> {
    co_await g.newGate().wait();
    co_return ref.watch(plainB);
});
const Provider<int> plainB("plainB", [](Ref &ref) { return ref.watch(futureA).value().value_or(0) + 1; });
} // namespace late

class TestAsyncProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { g = Record{}; }

    void asyncValueStates_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("loading") << ""
                                 << "loading";
        QTest::newRow("data") << "d1"
                              << "data 1";
        QTest::newRow("data, loading keeps it") << "d1 l"
                                                << "loading (1)";
        QTest::newRow("data, error keeps it") << "d1 e"
                                              << "error boom (1)";
        QTest::newRow("error without value") << "e"
                                             << "error boom";
        QTest::newRow("data after error replaces it") << "d1 e d2"
                                                      << "data 2";
        QTest::newRow("loading after error drops the error") << "d1 e l"
                                                             << "loading (1)";
    }

    void asyncValueStates()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        AsyncValue<int> v;
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            if (step.startsWith(u'd'))
                v = AsyncValue<int>::data(step.mid(1).toInt());
            else if (step == u"l")
                v = v.asLoading();
            else
                v = v.withError(std::make_exception_ptr(std::runtime_error("boom")));
        }
        QCOMPARE(describe(v), expected);
        QCOMPARE(v.errorAs<std::logic_error>(), nullptr);
    }

    void futureKeepsItsPreviousValue()
    {
        Container c;
        QStringList seen;
        auto sub = c.listen(
            echoProvider, [&](const AsyncValue<QString> &v) { seen << describe(v); }, Fire::Immediately);
        QCOMPARE(seen, QStringList{"loading"});
        g.gates[0].open();
        QCOMPARE(seen.last(), QStringLiteral("data v0"));

        c.read(inputProvider.notifier())->add();
        qt::endTurn();
        QCOMPARE(seen.last(), QStringLiteral("loading (v0)"));
        g.fail = true;
        g.gates[1].open();
        QCOMPARE(seen.last(), QStringLiteral("error echo failed (v0)"));
        QVERIFY(c.read(echoProvider).errorAs<std::runtime_error>());

        g.fail = false;
        c.invalidate(echoProvider);
        qt::endTurn();
        g.gates[2].open();
        QCOMPARE(seen.last(), QStringLiteral("data v1"));
        QCOMPARE(g.disposes.value("echo"), 2);
    }

    void aSupersededBuildPublishesNothing_data()
    {
        QTest::addColumn<bool>("oldFirst");
        QTest::newRow("old build settles before the new one") << true;
        QTest::newRow("old build settles after the new one") << false;
    }

    void aSupersededBuildPublishesNothing()
    {
        QFETCH(bool, oldFirst);
        Container c;
        QStringList seen;
        auto sub = c.listen(echoProvider, [&](const AsyncValue<QString> &v) { seen << describe(v); });
        c.read(inputProvider.notifier())->add();
        qt::endTurn();
        QCOMPARE(g.gates.size(), std::size_t(2));
        if (oldFirst) {
            g.gates[0].open();
            QCOMPARE(c.read(echoProvider).isLoading(), true);
            QVERIFY(!c.read(echoProvider).hasValue());
            g.gates[1].open();
        } else {
            g.gates[1].open();
            g.gates[0].open();
        }
        QCOMPARE(describe(c.read(echoProvider)), QStringLiteral("data v1"));
        QCOMPARE(seen, QStringList{"data v1"});
    }

    void aWaitingBuildKeepsWhatTheLastOneWatched()
    {
        Container c;
        auto sub = c.listen(lateWatcher, [](const AsyncValue<int> &) {});
        g.gates[0].open();
        QCOMPARE(describe(c.read(lateWatcher)), QStringLiteral("data 11"));

        c.read(inputProvider.notifier())->add();
        qt::endTurn();
        qt::endTurn();
        qt::endTurn();
        // Turns pass while the new build waits: what the last build watched stays.
        QCOMPARE(g.builds.value("lateWatcher"), 2);
        QVERIFY(c.contains(survivorProvider));
        QVERIFY(c.contains(staleProvider));

        g.watchStale = false;
        g.gates[1].open();
        qt::endTurn();
        QCOMPARE(describe(c.read(lateWatcher)), QStringLiteral("data 1"));
        QVERIFY(!c.contains(staleProvider));
        QCOMPARE(g.builds.value("survivor"), 1);
        QCOMPARE(g.disposes.value("survivor"), 0);
    }

    void readingAFutureHoldsItsMember_data()
    {
        QTest::addColumn<bool>("viaFuture");
        QTest::newRow("reading the value holds nothing") << false;
        QTest::newRow("reading the future holds it until it settles") << true;
    }

    void readingAFutureHoldsItsMember()
    {
        QFETCH(bool, viaFuture);
        Container c;
        std::shared_ptr<qt::Outcome<QString>> out;
        if (viaFuture)
            out = qt::track(c.read(echoProvider.future()));
        else
            QVERIFY(c.read(echoProvider).isLoading());
        qt::endTurn();
        qt::endTurn();
        QCOMPARE(c.contains(echoProvider), viaFuture);
        QCOMPARE(g.disposes.value("echo"), viaFuture ? 0 : 1);

        g.gates[0].open();
        qt::settle();
        if (viaFuture) {
            QVERIFY(out->done);
            QCOMPARE(out->value, std::optional<QString>(QStringLiteral("v0")));
        }
        qt::endTurn();
        QVERIFY(!c.contains(echoProvider));
        QCOMPARE(g.builds.value("echo"), 1);
        QCOMPARE(g.disposes.value("echo"), 1);
    }

    // Every reader of a future gets the value, those that waited and those that came after.
    void everyReaderOfAFutureGetsTheValue()
    {
        Container c;
        auto first = qt::track(c.read(sharedValue.future()));
        auto second = qt::track(c.read(sharedValue.future()));
        g.gates[0].open();
        qt::settle();
        auto third = qt::track(c.read(sharedValue.future()));
        auto fourth = qt::track(c.read(sharedValue.future()));
        qt::settle();
        for (const auto &out : {first, second, third, fourth}) {
            QVERIFY(out->done && out->value);
            QVERIFY(*out->value);
            QCOMPARE(**out->value, 7);
        }
    }

    void pendingFuturesFailWhenTheirMemberGoes_data()
    {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("container disposed") << true;
        QTest::newRow("account scope reset") << false;
    }

    void pendingFuturesFailWhenTheirMemberGoes()
    {
        QFETCH(bool, dispose);
        Container c;
        auto out = qt::track(c.read(profileProvider.future()));
        if (dispose)
            c.dispose();
        else
            c.resetAccountScope();
        qt::settle();
        QVERIFY(out->done);
        QCOMPARE(out->error, QStringLiteral("profileProvider was released before its value was ready"));
        // The old build finishing later publishes nothing and breaks nothing.
        g.gates[0].open();
        qt::settle();
        QCOMPARE(g.disposes.value("profile"), 1);
    }

    void aStreamGoesOnAfterAnError()
    {
        Container c;
        QStringList seen;
        auto sub = c.listen(
            tickerStream, [&](const AsyncValue<int> &v) { seen << describe(v); }, Fire::Immediately);
        g.feed.add(1);
        g.feed.addError(std::runtime_error("glitch"));
        g.feed.add(2);
        QCOMPARE(seen, (QStringList{"loading", "data 1", "error glitch (1)", "data 2"}));

        g.feed.close();
        g.feed.add(3);
        QCOMPARE(seen.last(), QStringLiteral("data 2"));

        sub.cancel();
        qt::endTurn();
        QVERIFY(!c.contains(tickerStream));
        QCOMPARE(g.disposes.value("ticker"), 1);
        StreamRef<int> stale = g.feed;
        stale.add(4);
        QVERIFY(!stale.isLive());
    }

    void anAsyncNotifierPublishesUntilReleased()
    {
        Container c;
        QStringList seen;
        auto sub = c.listen(tallyProvider, [&](const AsyncValue<int> &v) { seen << describe(v); });
        const auto tally = c.read(tallyProvider.notifier());
        g.gates[0].open();
        tally->reload();
        tally->fail();
        tally->set(11);
        QCOMPARE(seen, (QStringList{"data 10", "loading (10)", "error tally failed (10)", "data 11"}));
        QVERIFY(tally->isActive());

        sub.cancel();
        qt::endTurn();
        QCOMPARE(g.disposes.value("tally"), 1);
        QVERIFY(!tally->isActive());
        tally->set(12);
        QCOMPARE(seen.last(), QStringLiteral("data 11"));
        QCOMPARE(describe(tally->state()), QStringLiteral("data 11"));
    }

    void aPendingBuildKeepsItsNotifier_data()
    {
        QTest::addColumn<bool>("dispose");
        QTest::newRow("member released") << false;
        QTest::newRow("container disposed") << true;
    }

    void aPendingBuildKeepsItsNotifier()
    {
        QFETCH(bool, dispose);
        auto c = std::make_unique<Container>();
        QStringList seen;
        auto sub = c->listen(slowFamily(QStringLiteral("abc")), [&](const AsyncValue<int> &v) { seen << describe(v); });
        sub.cancel();
        if (dispose)
            c.reset();
        else
            qt::endTurn();
        QVERIFY(!c || !c->contains(slowFamily(QStringLiteral("abc"))));
        // The member let go of its notifier; the waiting build still holds it.
        QCOMPARE(g.slowAlive, 1);
        g.gates[0].open();
        qt::settle();
        QCOMPARE(g.slowFinished, 1);
        QCOMPARE(g.slowAlive, 0);
        QVERIFY(seen.isEmpty());
    }

    void aWatchedFutureRestartsItsWatcherWhenReplaced()
    {
        Container c;
        QStringList seen;
        auto sub =
            c.listen(portsFamily(QStringLiteral("m")), [&](const AsyncValue<QString> &v) { seen << describe(v); });
        g.gates[0].open();
        qt::settle();
        QCOMPARE(seen.last(), QStringLiteral("data ports of m#1"));

        c.invalidate(engineFamily(QStringLiteral("m")));
        qt::endTurn();
        QCOMPARE(g.builds.value("ports:m"), 2);
        QCOMPARE(seen.last(), QStringLiteral("loading (ports of m#1)"));
        g.gates[1].open();
        qt::settle();
        QCOMPARE(seen.last(), QStringLiteral("data ports of m#2"));
        // The new future settling is no new future: no third start.
        QCOMPARE(g.builds.value("ports:m"), 2);
        QCOMPARE(g.disposes.value("engine:m"), 1);
    }

    void anAccountResetDropsThePreviousValue()
    {
        Container c;
        QStringList seen;
        auto sub = c.listen(profileProvider, [&](const AsyncValue<QString> &v) { seen << describe(v); });
        g.gates[0].open();
        QCOMPARE(seen, QStringList{"data alice"});

        g.account = QStringLiteral("bob");
        c.resetAccountScope();
        qt::endTurn();
        g.gates[1].open();
        QCOMPARE(seen, (QStringList{"data alice", "loading", "data bob"}));
        QCOMPARE(g.disposes.value("profile"), 1);
    }

    void aCycleFormedAfterAWaitIsAnError()
    {
        Container c;
        auto sub = c.listen(late::plainB, [](int) {});
        QCOMPARE(c.read(late::plainB), 1);
        g.gates[0].open();
        const auto a = c.read(late::futureA);
        QVERIFY(a.hasError());
        QVERIFY(a.errorAs<DependencyCycle>());
        QCOMPARE(QString::fromUtf8(a.errorAs<DependencyCycle>()->what()),
                 QStringLiteral("dependency cycle: futureA → plainB → futureA"));
        qt::endTurn();
        QCOMPARE(c.read(late::plainB), 1);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestAsyncProviders)
#include "tst_async_providers.moc"
