// The pinned wall: its bodies and bar texts from the pins and the fleet, the stored column
// count against the user's choice, and reordering through the pins.

#include "common/test_main.h"
#include "ui/console/pinned_view_state.h"

#include "core/storage/key_value_store.h"
#include "support/console_fakes.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using namespace quenmar::testing;

namespace {

class FakeWallFeed final : public WallFeed
{
public:
    std::shared_ptr<void> watch(std::function<void(const WallSnapshot &)> onChange) override
    {
        auto holder = std::make_shared<std::function<void(const WallSnapshot &)>>(std::move(onChange));
        current = holder;
        (*holder)(snap);
        return holder;
    }
    void push(const WallSnapshot &s)
    {
        snap = s;
        if (auto c = current.lock())
            (*c)(snap);
    }
    WallSnapshot snap;
    std::weak_ptr<std::function<void(const WallSnapshot &)>> current;
};

// A store whose reads wait for the test.
class SlowStore final : public QObject, public KeyValueStore
{
    Q_OBJECT
public:
    InMemoryKeyValueStore inner;
    bool open = true;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        while (!open)
            co_await qCoro(this, &SlowStore::opened);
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

// Machines "m1:a:w b:r" ... with their session maps; pins as "m1/a m2/x".
WallSnapshot wall(const QStringList &machines, const QString &pins, bool usable = true)
{
    WallSnapshot s;
    PinnedState state;
    state.usable = usable;
    for (const QString &p : pins.split(' ', Qt::SkipEmptyParts))
        state.doc.pins.append(*pinOfKey(p));
    s.pins = state;
    QList<Machine> listed;
    for (const QString &m : machines) {
        const QString id = m.section(':', 0, 0);
        listed.append(Machine{id, id.toUpper(), std::nullopt, std::nullopt});
        s.fleet.machines = fetchedMachines(listed);
        s.fleet.conn.insert(id, MachineConn::connected);
        s.fleet.sessions.insert(id, snapshot(m.section(':', 1), 0).sessions);
    }
    return s;
}

struct WallRig
{
    WallRig()
    {
        PinnedWallServices services;
        services.move = [this](Pin pin, Pin target, Side side) -> QCoro::Task<void> {
            moves << pin.key() + (side == Side::after ? ">" : "<") + target.key();
            if (failMove)
                throw std::runtime_error("store failed");
            co_return;
        };
        services.rereadPins = [this] { ++rereads; };
        auto registry =
            std::make_unique<termpane::PaneRegistry>(clock, std::make_shared<NoSource>(), termpane::PaneServices{});
        controller = std::make_unique<PinnedViewState>(feed, prefs, services, std::move(registry));
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    ManualClock clock;
    FakeWallFeed feed;
    SlowStore store;
    ConsolePrefs prefs{store};
    QStringList moves;
    bool failMove = false;
    int rereads = 0;
    std::unique_ptr<PinnedViewState> controller;
};

} // namespace

class TestPinnedWall final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bodies_data()
    {
        QTest::addColumn<int>("state"); // 0 unknown, 1 unknown after a failure, 2 locked, 3 known
        QTest::addColumn<QString>("pins");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("waiting");
        QTest::newRow("loading") << 0 << ""
                                 << "loading"
                                 << ""
                                 << "" << 0;
        QTest::newRow("unreadable") << 1 << ""
                                    << "unreadable"
                                    << "Could not read your pins."
                                    << "" << 0;
        QTest::newRow("locked") << 2 << "m1/a"
                                << "locked"
                                << "Your pins are locked."
                                << "" << 0;
        QTest::newRow("nothing pinned") << 3 << ""
                                        << "nothingPinned"
                                        << "Nothing is pinned."
                                        << "" << 0;
        QTest::newRow("one pin not running") << 3 << "m1/zz"
                                             << "notRunning"
                                             << "Your pinned session\nis not running."
                                             << "" << 0;
        QTest::newRow("two pins not running") << 3 << "m1/zz m3/a"
                                              << "notRunning"
                                              << "None of your pinned\nsessions is running."
                                              << "" << 0;
        QTest::newRow("one pane") << 3 << "m1/a"
                                  << "wall"
                                  << ""
                                  << "1 terminal from 1 machine" << 1;
        QTest::newRow("three from two") << 3 << "m2/x m1/b m1/a zz/q"
                                        << "wall"
                                        << ""
                                        << "3 terminals from 2 machines" << 1;
    }
    void bodies()
    {
        QFETCH(int, state);
        QFETCH(QString, pins);
        QFETCH(QString, body);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, waiting);
        WallRig rig;
        WallSnapshot s = wall({"m1:a:w1 b:r2", "m2:x:r1"}, pins, state != 2);
        if (state < 2)
            s.pins.reset();
        s.failed = state == 1;
        rig.feed.snap = s;
        rig.controller->start();
        QCOMPARE(rig.controller->body(), body);
        QCOMPARE(rig.controller->emptyTitle(), title);
        QCOMPARE(rig.controller->subtitle(), subtitle);
        QCOMPARE(rig.controller->waitingCount(), waiting);
        QCOMPARE(rig.rereads, state == 1 ? 1 : 0);
    }

    void panesFollowPinOrder()
    {
        WallRig rig;
        rig.feed.snap = wall({"m1:a:r1 b:r2", "m2:x:r1"}, "m2/x m1/b m1/a");
        rig.controller->start();
        QCOMPARE(rig.controller->keys(), (QStringList{"m2/x", "m1/b", "m1/a"}));
        // m2 goes offline: its pane goes; it comes back in its place.
        rig.controller->paneFor("m2/x");
        QCOMPARE(rig.controller->registry()->count(), 1);
        rig.feed.push(wall({"m1:a:r1 b:r2"}, "m2/x m1/b m1/a"));
        QCOMPARE(rig.controller->keys(), (QStringList{"m1/b", "m1/a"}));
        QCOMPARE(rig.controller->registry()->count(), 0);
        rig.feed.push(wall({"m1:a:r1 b:r2", "m2:x:r1"}, "m2/x m1/b m1/a"));
        QCOMPARE(rig.controller->keys(), (QStringList{"m2/x", "m1/b", "m1/a"}));
    }

    // Stored columns 3: the wall opens with 2 and takes 3 once read.
    void storedColumnsArriveLater()
    {
        WallRig rig;
        QCoro::waitFor(rig.store.inner.write("quenmar:layout:__pinned__", R"({"__all__":{"view":"grid","cols":3}})"));
        rig.store.open = false;
        rig.controller->start();
        QCOMPARE(rig.controller->cols(), 2);
        rig.store.release();
        rig.settle();
        QCOMPARE(rig.controller->cols(), 3);
    }

    // The user picks 4 while the stored 3 is still being read: 4 stays, and 4 is stored.
    void userChoiceBeatsLateRead()
    {
        WallRig rig;
        QCoro::waitFor(rig.store.inner.write("quenmar:layout:__pinned__", R"({"__all__":{"view":"grid","cols":3}})"));
        rig.store.open = false;
        rig.controller->start();
        rig.controller->setCols(4);
        rig.settle();
        rig.store.release();
        rig.settle();
        QCOMPARE(rig.controller->cols(), 4);
        QCOMPARE(rig.store.inner.contents().value("quenmar:layout:__pinned__"),
                 QStringLiteral(R"({"__all__":{"view":"grid","cols":4}})"));
    }

    void reorderMovesPins()
    {
        WallRig rig;
        rig.feed.snap = wall({"m1:a:r1 b:r2", "m2:x:r1"}, "m1/a m1/b m2/x");
        rig.controller->start();
        rig.controller->reorder("m1/a", "m1/a", true);  // on itself
        rig.controller->reorder("m1/a", "m1/b", false); // already there
        rig.controller->reorder("text", "m1/b", true);  // not a pane of the wall
        rig.controller->reorder("m9/q", "m1/b", true);
        QVERIFY(rig.moves.isEmpty());
        rig.controller->reorder("m1/a", "m2/x", true);
        rig.settle();
        QCOMPARE(rig.moves, QStringList{"m1/a>m2/x"});
        QSignalSpy toasts(rig.controller.get(), &PinnedViewState::toast);
        rig.failMove = true;
        rig.controller->reorder("m2/x", "m1/a", false);
        rig.settle();
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Could not save the order."));
    }

    void activePane()
    {
        WallRig rig;
        rig.feed.snap = wall({"m1:a:r1"}, "m1/a");
        rig.controller->start();
        QVERIFY(!rig.controller->activePane());
        auto *pane = rig.controller->paneFor("m1/a");
        rig.controller->activate("m1/a");
        QCOMPARE(rig.controller->activePane(), pane);
    }
};

QUENMAR_TEST_MAIN(TestPinnedWall)
#include "tst_pinned_wall.moc"
