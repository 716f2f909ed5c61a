// The state container's graph: dependencies collected per build, release at the end of the
// turn, batching, invalidation, overrides, the account reset, disposal and cycles. Plain and
// state-notifier providers only; the asynchronous kinds have their own test.

#include "common/test_main.h"
#include "core/state/container.h"

#include "support/state_test_support.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace quenmar::state;
namespace qt = quenmar::testing;

namespace {

// What the fake builders did, reset before every test.
struct Record
{
    QHash<QString, int> builds;
    QHash<QString, int> disposes;
    QStringList disposeOrder;
    bool viaListen = false;
    bool listenOn = true;
    bool fail = false;
};
Record g;

// Counts a build of `name` and the end of that build.
void counted(Ref &ref, const QString &name)
{
    ++g.builds[name];
    // A move-only action, as a subscription or a timer handle would be.
    ref.onDispose([name = std::make_unique<QString>(name)] {
        ++g.disposes[*name];
        g.disposeOrder << *name;
    });
}

class Flag final : public StateNotifier<bool>
{
public:
    Flag() : StateNotifier(false) {}
    void set(bool on) { setState(on); }
};

class Counter final : public StateNotifier<int>
{
public:
    explicit Counter(int start = 0) : StateNotifier(start) {}
    void add() { setState(state() + 1); }
};

constexpr Options autoRelease{.release = Release::WhenUnwatched};

const auto switchProvider = StateNotifierProvider<Flag>("switchProvider");

Provider<int> countedProvider(const char *name, int value, Options options = autoRelease)
{
    return Provider<int>(QString::fromLatin1(name), options, [name = QString::fromLatin1(name), value](Ref &ref) {
        counted(ref, name);
        return value;
    });
}

const auto survivorProvider = countedProvider("survivor", 1);
const auto staleProvider = countedProvider("stale", 10);
const auto freshProvider = countedProvider("fresh", 100);
const auto keptProvider = countedProvider("kept", 5, Options{});

template<typename P>
int use(Ref &ref, const P &provider)
{
    if (!g.viaListen)
        return ref.watch(provider);
    ref.listen(provider, [](int) {});
    return ref.read(provider);
}

// Watches the survivor on both sides of the switch, and the stale or the fresh member.
const auto switchingProvider = Provider<int>("switchingProvider", autoRelease, [](Ref &ref) {
    counted(ref, QStringLiteral("switching"));
    const bool on = ref.watch(switchProvider);
    const int other = on ? use(ref, freshProvider) : use(ref, staleProvider);
    return other + use(ref, survivorProvider);
});
const auto survivorFirstProvider = Provider<int>("survivorFirstProvider", autoRelease, [](Ref &ref) {
    counted(ref, QStringLiteral("switching"));
    const int survivor = use(ref, survivorProvider);
    return survivor + (ref.watch(switchProvider) ? use(ref, freshProvider) : use(ref, staleProvider));
});

const auto perMachine = ProviderFamily<QString, QString>("perMachine", autoRelease, [](Ref &ref, const QString &id) {
    counted(ref, id);
    return id + QString::number(g.builds[id]);
});
const auto perPair = ProviderFamily<QString, KeyPair>("perPair", autoRelease, [](Ref &ref, const KeyPair &key) {
    const QString name = key.first + u'/' + key.second;
    counted(ref, name);
    return name + QString::number(g.builds[name]);
});

const auto greetingProvider = Provider<QString>("greetingProvider", [](Ref &ref) {
    counted(ref, QStringLiteral("greeting"));
    return QStringLiteral("hello");
});
const auto shoutProvider =
    Provider<QString>("shoutProvider", [](Ref &ref) { return ref.watch(greetingProvider).toUpper(); });
const auto labelFamily = ProviderFamily<QString, QString>(
    "labelFamily", [](Ref &, const QString &id) { return QStringLiteral("machine ") + id; });
const auto counterProvider = StateNotifierProvider<Counter>("counterProvider");

const auto boundKept = Provider<int>("boundKept", {.accountBound = true}, [](Ref &ref) {
    counted(ref, QStringLiteral("boundKept"));
    return g.builds[QStringLiteral("boundKept")];
});
const auto boundFamily = ProviderFamily<int, QString>(
    "boundFamily", {.release = Release::WhenUnwatched, .accountBound = true}, [](Ref &ref, const QString &id) {
        const QString name = QStringLiteral("bound:") + id;
        counted(ref, name);
        return g.builds[name];
    });
const auto unboundKept = countedProvider("unboundKept", 3, Options{});
const auto unboundWatched = countedProvider("unboundWatched", 4);
const auto boundDependent = Provider<int>("boundDependent", autoRelease, [](Ref &ref) {
    ++g.builds[QStringLiteral("boundDependent")];
    return ref.watch(boundFamily(QStringLiteral("x"))) * 10;
});

const auto orderA = countedProvider("A", 1, Options{});
const auto orderB = countedProvider("B", 2, Options{});
const auto orderC = countedProvider("C", 3, Options{});
const auto orderAggregate = Provider<int>("aggregate", [](Ref &ref) {
    counted(ref, QStringLiteral("aggregate"));
    return ref.watch(orderC) + ref.watch(orderA);
});

const auto sourceCounter = StateNotifierProvider<Counter>("sourceCounter");
const auto doubledProvider = Provider<int>("doubledProvider", autoRelease, [](Ref &ref) {
    ++g.builds[QStringLiteral("doubled")];
    return ref.watch(sourceCounter) * 2;
});
// Watches the counter directly and through `doubledProvider`: a diamond.
const auto summaryProvider = Provider<QString>("summaryProvider", autoRelease, [](Ref &ref) {
    ++g.builds[QStringLiteral("summary")];
    return QStringLiteral("%1/%2").arg(ref.watch(sourceCounter)).arg(ref.watch(doubledProvider));
});

const auto listenedSource = countedProvider("listenedSource", 7);
const auto listenerMember = Provider<int>("listenerMember", [](Ref &ref) {
    counted(ref, QStringLiteral("listenerMember"));
    if (g.listenOn)
        ref.listen(listenedSource, [](int) {});
    return 0;
});

// Asks for its own rebuild every time it builds (a refresh loop gone wrong).
const auto restlessProvider = Provider<int>("restlessProvider", autoRelease, [](Ref &ref) {
    ref.invalidateSelf();
    return ++g.builds[QStringLiteral("restless")];
});

const auto fragileProvider = Provider<int>("fragileProvider", [](Ref &) {
    if (g.fail)
        throw std::runtime_error("broken");
    return 5;
});

} // namespace

namespace cycles {
extern const Provider<int> cycleB;
extern const Provider<int> cycleR;
const Provider<int> selfCycle("selfCycle", [](Ref &ref) { return ref.watch(selfCycle); });
const Provider<int> cycleA("cycleA", [](Ref &ref) { return ref.watch(cycleB) + 1; });
const Provider<int> cycleB("cycleB", [](Ref &ref) { return ref.watch(cycleA) + 1; });
const Provider<int> cycleP("cycleP", [](Ref &ref) { return ref.watch(cycleR) + 1; });
const Provider<int> cycleQ("cycleQ", [](Ref &ref) { return ref.watch(cycleP) + 1; });
const Provider<int> cycleR("cycleR", [](Ref &ref) { return ref.watch(cycleQ) + 1; });
const std::function<int(Container &)> readers[] = {
    [](Container &c) { return c.read(selfCycle); },
    [](Container &c) { return c.read(cycleA); },
    [](Container &c) { return c.read(cycleQ); },
};
} // namespace cycles

class TestContainer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { g = Record{}; }

    void survivorsAreNotRebuilt_data()
    {
        QTest::addColumn<bool>("viaListen");
        QTest::addColumn<bool>("survivorFirst");
        QTest::newRow("watched, survivor last") << false << false;
        QTest::newRow("watched, survivor first") << false << true;
        QTest::newRow("listened, survivor last") << true << false;
        QTest::newRow("listened, survivor first") << true << true;
    }

    void survivorsAreNotRebuilt()
    {
        QFETCH(bool, viaListen);
        QFETCH(bool, survivorFirst);
        g.viaListen = viaListen;
        const auto &switching = survivorFirst ? survivorFirstProvider : switchingProvider;
        Container c;
        QList<int> seen;
        const auto sub = c.listen(switching, [&](int v) { seen << v; });
        qt::endTurn();
        QCOMPARE(g.builds.value("survivor"), 1);
        QCOMPARE(g.builds.value("stale"), 1);

        c.read(switchProvider.notifier())->set(true);
        qt::endTurn();
        QCOMPARE(g.builds.value("switching"), 2);
        QCOMPARE(seen, QList<int>{101});
        // The member watched by both builds was neither released nor rebuilt.
        QCOMPARE(g.builds.value("survivor"), 1);
        QCOMPARE(g.disposes.value("survivor"), 0);
        QVERIFY(c.contains(survivorProvider));
        // The one the new build no longer watches went; the new one came.
        QCOMPARE(g.disposes.value("stale"), 1);
        QVERIFY(!c.contains(staleProvider));
        QCOMPARE(g.builds.value("fresh"), 1);
    }

    void releaseAtTheEndOfTheTurn_data()
    {
        QTest::addColumn<bool>("autoReleased");
        QTest::addColumn<bool>("listenFirst");
        QTest::addColumn<bool>("rewatch");
        QTest::addColumn<bool>("survives");
        QTest::newRow("last watcher left: released") << true << true << false << false;
        QTest::newRow("a watcher returned in the turn: kept") << true << true << true << true;
        QTest::newRow("only read: released") << true << false << false << false;
        QTest::newRow("read, then watched in the turn: kept") << true << false << true << true;
        QTest::newRow("kept provider, unwatched: stays") << false << true << false << true;
    }

    void releaseAtTheEndOfTheTurn()
    {
        QFETCH(bool, autoReleased);
        QFETCH(bool, listenFirst);
        QFETCH(bool, rewatch);
        QFETCH(bool, survives);
        const auto &p = autoReleased ? survivorProvider : keptProvider;
        const QString name = autoReleased ? QStringLiteral("survivor") : QStringLiteral("kept");
        Container c;
        Subscription sub;
        if (listenFirst) {
            sub = c.listen(p, [](int) {});
            qt::endTurn();
            sub.cancel();
        } else {
            QCOMPARE(c.read(p), autoReleased ? 1 : 5);
        }
        // Not before the turn ends.
        QVERIFY(c.contains(p));
        QCOMPARE(g.disposes.value(name), 0);
        if (rewatch)
            sub = c.listen(p, [](int) {});
        qt::endTurn();
        qt::endTurn();
        QCOMPARE(c.contains(p), survives);
        QCOMPARE(g.disposes.value(name), survives ? 0 : 1);
        QCOMPARE(g.builds.value(name), 1);
    }

    void invalidateMembersAndFamilies()
    {
        Container c;
        QStringList seen;
        Subscriptions subs;
        for (const char *id : {"a", "b", "c"})
            subs += c.listen(perMachine(QString::fromLatin1(id)), [&](const QString &v) { seen << v; });
        subs += c.listen(perPair({QStringLiteral("m"), QStringLiteral("s1")}), [&](const QString &v) { seen << v; });
        subs += c.listen(perPair({QStringLiteral("m"), QStringLiteral("s2")}), [&](const QString &v) { seen << v; });

        c.invalidate(perMachine);
        qt::endTurn();
        seen.sort();
        QCOMPARE(seen, (QStringList{"a2", "b2", "c2"}));
        QCOMPARE(g.disposes.value("a"), 1);
        QCOMPARE(g.builds.value("m/s1"), 1);

        seen.clear();
        c.invalidate(perMachine(QStringLiteral("b")));
        c.invalidate(perPair({QStringLiteral("m"), QStringLiteral("s2")}));
        c.invalidate(perMachine(QStringLiteral("never-made")));
        qt::endTurn();
        seen.sort();
        QCOMPARE(seen, (QStringList{"b3", "m/s22"}));
        QCOMPARE(g.builds.value("a"), 2);
        QCOMPARE(g.builds.value("m/s1"), 1);
        QVERIFY(!c.contains(perMachine(QStringLiteral("never-made"))));
    }

    void overridesReplaceBuilders()
    {
        Container plain;
        QCOMPARE(plain.read(shoutProvider), QStringLiteral("HELLO"));
        QCOMPARE(g.builds.value("greeting"), 1);

        Container c({
            greetingProvider.overrideWithValue(QStringLiteral("hi")),
            labelFamily.overrideWith([](Ref &, const QString &id) { return QStringLiteral("fake ") + id; }),
            counterProvider.overrideWith([](Ref &) { return std::make_shared<Counter>(41); }),
        });
        // Dependents see the replacement; the original builder never runs.
        QCOMPARE(c.read(shoutProvider), QStringLiteral("HI"));
        QCOMPARE(c.read(labelFamily(QStringLiteral("m1"))), QStringLiteral("fake m1"));
        QCOMPARE(c.read(counterProvider), 41);
        QCOMPARE(g.builds.value("greeting"), 1);
        // Only in that container.
        QCOMPARE(plain.read(labelFamily(QStringLiteral("m1"))), QStringLiteral("machine m1"));
        QCOMPARE(plain.read(counterProvider), 0);
    }

    void accountResetTakesExactlyTheMarked()
    {
        Container c;
        QCOMPARE(c.read(boundKept), 1);
        QList<int> seenX;
        auto x = c.listen(boundFamily(QStringLiteral("x")), [&](int v) { seenX << v; });
        auto y = c.listen(boundFamily(QStringLiteral("y")), [](int) {});
        QCOMPARE(c.read(unboundKept), 3);
        auto u = c.listen(unboundWatched, [](int) {});
        QList<int> seenDependent;
        auto d = c.listen(boundDependent, [&](int v) { seenDependent << v; });
        qt::endTurn();

        c.resetAccountScope();
        // Newest first, and nothing else.
        QCOMPARE(g.disposeOrder, (QStringList{"bound:y", "bound:x", "boundKept"}));
        QVERIFY(!c.contains(boundKept));
        QVERIFY(c.contains(unboundKept));
        QVERIFY(c.contains(unboundWatched));

        // Watched ones are built afresh this turn; their watchers see the new values.
        qt::endTurn();
        QCOMPARE(g.builds.value("bound:x"), 2);
        QCOMPARE(seenX, QList<int>{2});
        QCOMPARE(seenDependent, QList<int>{20});
        QCOMPARE(g.builds.value("unboundKept"), 1);
        QCOMPARE(g.builds.value("unboundWatched"), 1);
        QCOMPARE(g.disposes.value("unboundKept") + g.disposes.value("unboundWatched"), 0);
        // An unwatched bound member is made anew when asked for.
        QCOMPARE(c.read(boundKept), 2);
    }

    void disposalRunsInReverseRegistrationOrder()
    {
        Container c;
        QCOMPARE(c.read(orderA), 1);
        QCOMPARE(c.read(orderB), 2);
        // The aggregate starts building first, but C finishes first: C registers before it.
        QCOMPARE(c.read(orderAggregate), 4);
        c.dispose();
        QCOMPARE(g.disposeOrder, (QStringList{"aggregate", "C", "B", "A"}));
    }

    void nothingIsPublishedAfterDispose()
    {
        Container c;
        QList<int> seen;
        auto sub = c.listen(counterProvider, [&](int v) { seen << v; });
        const auto counter = c.read(counterProvider.notifier());
        counter->add();
        QCOMPARE(seen, QList<int>{1});
        QVERIFY(counter->isActive());

        c.dispose();
        counter->add();
        qt::endTurn();
        QCOMPARE(seen, QList<int>{1});
        QVERIFY(!counter->isActive());
        QVERIFY(!sub.isActive());
        QVERIFY(c.isDisposed());
        QVERIFY_THROWS_EXCEPTION(StateError, c.read(counterProvider));
        sub.cancel();
    }

    void tenChangesInATurnMakeOneRecompute()
    {
        Container c;
        QStringList seen;
        const auto sub = c.listen(summaryProvider, [&](const QString &v) { seen << v; });
        const auto counter = c.read(sourceCounter.notifier());
        QCOMPARE(g.builds.value("doubled"), 1);
        QCOMPARE(g.builds.value("summary"), 1);
        for (int i = 0; i < 10; ++i)
            counter->add();
        QCOMPARE(g.builds.value("summary"), 1);
        qt::endTurn();
        QCOMPARE(g.builds.value("doubled"), 2);
        QCOMPARE(g.builds.value("summary"), 2);
        QCOMPARE(seen, QStringList{"10/20"});
        qt::endTurn();
        QCOMPARE(g.builds.value("summary"), 2);
    }

    void aReadBeforeTheTurnEndsIsFresh()
    {
        Container c;
        QStringList seen;
        const auto sub = c.listen(summaryProvider, [&](const QString &v) { seen << v; });
        const auto counter = c.read(sourceCounter.notifier());
        counter->add();
        counter->add();
        QCOMPARE(c.read(summaryProvider), QStringLiteral("2/4"));
        QCOMPARE(seen, QStringList{"2/4"});
        qt::endTurn();
        // Rebuilt once, by the read.
        QCOMPARE(g.builds.value("summary"), 2);
        QCOMPARE(g.builds.value("doubled"), 2);
        QCOMPARE(seen, QStringList{"2/4"});
    }

    void dependencyCycleIsAClearError_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<QString>("message");
        QTest::newRow("itself") << 0 << QStringLiteral("dependency cycle: selfCycle → selfCycle");
        QTest::newRow("two members") << 1 << QStringLiteral("dependency cycle: cycleA → cycleB → cycleA");
        QTest::newRow("three, read from the middle")
            << 2 << QStringLiteral("dependency cycle: cycleQ → cycleP → cycleR → cycleQ");
    }

    void dependencyCycleIsAClearError()
    {
        QFETCH(int, reader);
        QFETCH(QString, message);
        Container c;
        try {
            cycles::readers[reader](c);
            QFAIL("no error");
        } catch (const DependencyCycle &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        // The container goes on working.
        QCOMPARE(c.read(keptProvider), 5);
    }

    void listenFiresAtOnceOrOnChange_data()
    {
        QTest::addColumn<bool>("immediately");
        QTest::addColumn<QList<int>>("afterListen");
        QTest::addColumn<QList<int>>("afterChange");
        QTest::newRow("on change only") << false << QList<int>{} << QList<int>{1};
        QTest::newRow("immediately") << true << QList<int>{0} << QList<int>{0, 1};
    }

    void listenFiresAtOnceOrOnChange()
    {
        QFETCH(bool, immediately);
        QFETCH(QList<int>, afterListen);
        QFETCH(QList<int>, afterChange);
        Container c;
        QList<int> seen;
        auto sub = c.listen(
            counterProvider, [&](int v) { seen << v; }, immediately ? Fire::Immediately : Fire::OnChange);
        QCOMPARE(seen, afterListen);
        c.read(counterProvider.notifier())->add();
        QCOMPARE(seen, afterChange);
        sub.cancel();
        c.read(counterProvider.notifier())->add();
        QCOMPARE(seen, afterChange);
    }

    void listenInABuildKeepsItsSourceAlive()
    {
        Container c;
        QCOMPARE(c.read(listenerMember), 0);
        qt::endTurn();
        qt::endTurn();
        QVERIFY(c.contains(listenedSource));
        QCOMPARE(g.builds.value("listenedSource"), 1);

        g.listenOn = false;
        c.invalidate(listenerMember);
        qt::endTurn();
        qt::endTurn();
        QCOMPARE(g.builds.value("listenerMember"), 2);
        QVERIFY(!c.contains(listenedSource));
        QCOMPARE(g.disposes.value("listenedSource"), 1);
    }

    void subscriptionsEndWithTheirOwner()
    {
        Container c;
        auto *owner = new QObject;
        tieToLifetime(owner, c.listen(survivorProvider, [](int) {}));
        Subscription moved = c.listen(staleProvider, [](int) {});
        Subscription target = std::move(moved);
        QVERIFY(!moved.isActive()); // NOLINT(bugprone-use-after-move): the moved-from state is checked
        QVERIFY(target.isActive());
        Subscriptions set;
        set += c.listen(freshProvider, [](int) {});
        qt::endTurn();
        QVERIFY(c.contains(survivorProvider));
        QVERIFY(c.contains(staleProvider));
        QVERIFY(c.contains(freshProvider));

        delete owner;
        set.clear();
        qt::endTurn();
        QVERIFY(!c.contains(survivorProvider));
        QVERIFY(!c.contains(freshProvider));
        QVERIFY(c.contains(staleProvider));
        target = Subscription();
        qt::endTurn();
        QVERIFY(!c.contains(staleProvider));
    }

    void aMemberInvalidatingItselfRebuildsOncePerTurn()
    {
        Container c;
        QList<int> seen;
        auto sub = c.listen(restlessProvider, [&](int v) { seen << v; });
        qt::endTurn();
        qt::endTurn();
        qt::endTurn();
        QCOMPARE(seen, (QList<int>{2, 3, 4}));
    }

    void aFailingBuilderIsTheMembersError()
    {
        g.fail = true;
        Container c;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, c.read(fragileProvider));
        QList<int> seen;
        auto sub = c.listen(
            fragileProvider, [&](int v) { seen << v; }, Fire::Immediately);
        QVERIFY(seen.isEmpty());
        g.fail = false;
        c.invalidate(fragileProvider);
        qt::endTurn();
        QCOMPARE(seen, QList<int>{5});
        QCOMPARE(c.read(fragileProvider), 5);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestContainer)
#include "tst_container.moc"
