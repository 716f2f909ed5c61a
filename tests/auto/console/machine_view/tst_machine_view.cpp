// The machine view's controller over a fake feed, fake operations and an in-memory store:
// orders, commands, layouts, the new-session race and a machine switch with slow reads.

#include "common/test_main.h"
#include "ui/console/machine_view_state.h"
#include "ui/kit/qz_models.h"
#include "ui/machine/machine_models.h"

#include "core/storage/key_value_store.h"

#include "support/console_fakes.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using namespace std::chrono_literals;
using namespace quenmar::testing;

namespace {

// Reads of keys that name a held machine wait until it is let go.
class GatedStore final : public QObject, public KeyValueStore
{
    Q_OBJECT
public:
    InMemoryKeyValueStore inner;
    QSet<QString> held;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        while (std::any_of(held.cbegin(), held.cend(),
                           [&](const QString &m) { return key.endsWith(QLatin1Char(':') + m); })
               || (key == "quenmar:view" && held.contains("seed")))
            co_await qCoro(this, &GatedStore::released);
        co_return co_await inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override { return inner.write(key, value); }
    QCoro::Task<void> remove(QString key) override { return inner.remove(key); }
    QCoro::Task<void> deleteAll() override { return inner.deleteAll(); }
    void release(const QString &m)
    {
        held.remove(m);
        Q_EMIT released();
    }
Q_SIGNALS:
    void released();
};

// One controller over the fakes.
struct Rig
{
    explicit Rig(QStringList seed = {})
    {
        if (seed.size() == 2) {
            QCoro::waitFor(store.inner.write("quenmar:view", seed[0]));
            QCoro::waitFor(store.inner.write("quenmar:cols", seed[1]));
        }
        MachineViewServices services;
        services.afterFrame = [this](std::function<void()> run) { frames.append(std::move(run)); };
        services.startShell = [this](QString machine, QString workspace) {
            started << machine + "|" + workspace;
            return ready(nextShell);
        };
        services.close = [this](QString, SessionViewPtr view) {
            closed << view->id();
            return ready(true);
        };
        services.dismiss = [this](QString, QString id) -> QCoro::Task<void> {
            if (id == failDismiss)
                throw std::runtime_error("gone");
            dismissed << id;
            co_return;
        };
        services.forgetPin = [this](QString, QString id) -> QCoro::Task<void> {
            forgotten << id;
            co_return;
        };
        auto registry =
            std::make_unique<termpane::PaneRegistry>(clock, std::make_shared<NoSource>(), termpane::PaneServices{});
        view = std::make_unique<MachineViewState>(clock, feed, prefs, services, std::move(registry));
    }
    // Lets the preference reads and queued work finish.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void runFrames()
    {
        auto pending = std::exchange(frames, {});
        for (auto &f : pending)
            f();
    }
    QString stored(const QString &key) const { return store.inner.contents().value(key); }

    ManualClock clock;
    FakeFeed feed;
    GatedStore store;
    ConsolePrefs prefs{store};
    QList<std::function<void()>> frames;
    std::optional<QString> nextShell;
    QStringList started, closed, dismissed, forgotten;
    QString failDismiss;
    std::unique_ptr<MachineViewState> view;
};

} // namespace

class TestMachineView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Single with A (running 5), B (waiting 1), C (done 9): B first, made current, the shell told
    // after the frame.
    void singlePicksTopAndTellsAfterFrame()
    {
        Rig rig;
        rig.feed.push("m1", snapshot("A:r5 B:w1 C:d9", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        QSignalSpy told(rig.view.get(), &MachineViewState::sessionChanged);
        QCOMPARE(rig.view->visibleIds(), (QStringList{"B", "A", "C"}));
        QCOMPARE(rig.view->current(), std::optional<QString>("B"));
        QCOMPARE(told.count(), 0);
        rig.runFrames();
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("B"));
        QCOMPARE(rig.view->askingCount(), 1);
    }

    // Showing a session asks its terminal for the keyboard once the frame is laid out, not before.
    void showFocusesTheTerminalAfterTheFrame()
    {
        Rig rig;
        rig.feed.push("m1", snapshot("A:r5 B:r1", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        rig.runFrames();
        termpane::TerminalPaneController *pane = rig.view->paneFor("B");
        QVERIFY(pane);
        QSignalSpy focus(pane, &termpane::TerminalPaneController::focusRequested);
        rig.view->show("B");
        QCOMPARE(focus.count(), 0);
        rig.runFrames();
        QCOMPARE(focus.count(), 1);
    }

    void orders_data()
    {
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<QString>("savedOrder"); // quenmar:order:m1, empty: none
        QTest::addColumn<QString>("sessions");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("grid, saved [C, A]") << QStringList{"grid", "2"} << R"(["C","A"])"
                                            << "A:r1 B:r1 C:r10 D:r10" << QStringList{"C", "A", "B", "D"};
        QTest::newRow("grid, seq 3 1 2") << QStringList{"grid", "2"} << ""
                                         << "c:r3 a:r1 b:r2" << QStringList{"a", "b", "c"};
        QTest::newRow("single, seq 3 1 2") << QStringList{} << ""
                                           << "c:r3 a:r1 b:r2" << QStringList{"c", "b", "a"};
    }
    void orders()
    {
        QFETCH(QStringList, seed);
        QFETCH(QString, savedOrder);
        QFETCH(QString, sessions);
        QFETCH(QStringList, visible);
        Rig rig(seed);
        if (!savedOrder.isEmpty())
            QCoro::waitFor(rig.store.inner.write("quenmar:order:m1", savedOrder));
        rig.feed.push("m1", snapshot(sessions, rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        QCOMPARE(rig.view->visibleIds(), visible);
    }

    // A drag on m1 stores m1's order only; dropping in place or a foreign key stores nothing.
    void reorderStoresOnlyRealChanges()
    {
        Rig rig({"grid", "3"});
        QCoro::waitFor(rig.store.inner.write("quenmar:order:m2", R"(["x","y"])"));
        rig.feed.push("m1", snapshot("A:r1 B:r2 C:r3", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        const int writesBefore = int(rig.store.inner.log().filter("write:").size());
        rig.view->reorder("m1/A", "m1/A", true);  // on itself
        rig.view->reorder("m1/A", "m1/B", false); // already before B
        rig.view->reorder("some text", "m1/B", true);
        rig.view->reorder("m2/x", "m1/B", true); // another machine's pane
        rig.view->reorder("m1/Z", "m1/B", true); // a session that is not there
        rig.settle();
        QCOMPARE(rig.store.inner.log().filter("write:").size(), writesBefore);
        QCOMPARE(rig.view->visibleIds(), (QStringList{"A", "B", "C"}));

        rig.view->reorder("m1/A", "m1/B", true);
        rig.settle();
        QCOMPARE(rig.view->visibleIds(), (QStringList{"B", "A", "C"}));
        QCOMPARE(rig.stored("quenmar:order:m1"), QStringLiteral(R"(["B","A","C"])"));
        QCOMPARE(rig.stored("quenmar:order:m2"), QStringLiteral(R"(["x","y"])"));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("expected"); // empty: nothing shown
        // Grid order a, b, c, d with b and d waiting.
        QTest::newRow("step -1 at 0 of 4") << "step-1"
                                           << "a"
                                           << "d";
        QTest::newRow("step +1 at the end") << "step+1"
                                            << "d"
                                            << "a";
        QTest::newRow("step with nothing active") << "step-1"
                                                  << ""
                                                  << "a";
        QTest::newRow("selectNth 5 of 4") << "nth5"
                                          << "a"
                                          << "";
        QTest::newRow("selectNth 2") << "nth2"
                                     << "a"
                                     << "b";
        QTest::newRow("nextAttention after b") << "next"
                                               << "b"
                                               << "d";
        QTest::newRow("nextAttention wraps") << "next"
                                             << "d"
                                             << "b";
        QTest::newRow("nextAttention without active") << "next"
                                                      << ""
                                                      << "b";
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, active);
        QFETCH(QString, expected);
        Rig rig({"grid", "2"});
        rig.feed.push("m1", snapshot("a:r1 b:w2 c:r3 d:w4", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        if (!active.isEmpty())
            rig.view->activate("m1/" + active);
        QSignalSpy told(rig.view.get(), &MachineViewState::sessionChanged);
        if (command.startsWith("step"))
            rig.view->step(command.endsWith("-1") ? -1 : 1);
        else if (command.startsWith("nth"))
            rig.view->selectNth(command.mid(3).toInt());
        else
            rig.view->nextAttention();
        if (expected.isEmpty()) {
            QCOMPARE(told.count(), 0);
            QCOMPARE(rig.view->selectedText(), active);
        } else {
            QCOMPARE(told.count(), 1);
            QCOMPARE(told.at(0).at(0).toString(), expected);
            QCOMPARE(rig.view->selectedText(), expected);
        }
    }

    void offlineAtFiveMinutes_data()
    {
        QTest::addColumn<int>("ago");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("unusable");
        QTest::newRow("299999 ms") << 299999 << "online" << false;
        QTest::newRow("300000 ms") << 300000 << "offline  ·  last seen 5m ago" << true;
    }
    void offlineAtFiveMinutes()
    {
        QFETCH(int, ago);
        QFETCH(QString, link);
        QFETCH(bool, unusable);
        Rig rig;
        rig.feed.push("m1", snapshot("A:r1", rig.clock.nowMs() - ago));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        QCOMPARE(rig.view->offline(), unusable);
        QCOMPARE(rig.view->unusable(), unusable);
        QVERIFY2(rig.view->linkText().startsWith(link.left(7)), qPrintable(rig.view->linkText()));
        rig.nextShell = QStringLiteral("N");
        rig.view->newTerminal();
        rig.settle();
        QCOMPARE(rig.started.isEmpty(), unusable);
    }

    void enrolNeededAndReconnecting()
    {
        Rig rig;
        MachineSnapshot s = snapshot("", rig.clock.nowMs());
        s.sessionsKnown = false;
        rig.feed.push("m1", s);
        rig.view->setInputs("m1", std::nullopt, false);
        QCOMPARE(rig.view->linkText(), QStringLiteral("reconnecting…"));
        QVERIFY(rig.view->unusable());
        s.sessionsError = s.noDaemon = true;
        rig.feed.push("m1", s);
        QCOMPARE(rig.view->linkText(), QStringLiteral("this computer is not enrolled"));
        QVERIFY(rig.view->enrolNeeded());
    }

    // A new terminal is current before the daemon lists it: later snapshots without it do not
    // replace it, and the shell hears only of the new session.
    void newSessionRace()
    {
        Rig rig;
        rig.feed.push("m1", snapshot("A:r1 B:r2", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        rig.runFrames();
        QCOMPARE(rig.view->current(), std::optional<QString>("B"));
        QSignalSpy told(rig.view.get(), &MachineViewState::sessionChanged);
        rig.nextShell = QStringLiteral("N");
        rig.view->newTerminal();
        rig.settle();
        QCOMPARE(rig.started, QStringList{"m1|"});
        QCOMPARE(rig.view->current(), std::optional<QString>("N"));
        rig.clock.advance(5s);
        rig.feed.push("m1", snapshot("A:w1 B:r2", rig.clock.nowMs())); // a change, N still unknown
        rig.runFrames();
        QCOMPARE(rig.view->current(), std::optional<QString>("N"));
        rig.feed.push("m1", snapshot("A:w1 B:r2 N:r3", rig.clock.nowMs()));
        rig.clock.advance(5s); // past the first 8 s: N is there, so it stays
        rig.runFrames();
        QCOMPARE(rig.view->current(), std::optional<QString>("N"));
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("N"));
    }

    // A session that never shows up is given up after 8 s.
    void pendingSessionGivenUp_data()
    {
        QTest::addColumn<bool>("fromLocation");
        QTest::newRow("new terminal") << false;
        QTest::newRow("location") << true;
    }
    void pendingSessionGivenUp()
    {
        QFETCH(bool, fromLocation);
        Rig rig;
        rig.feed.push("m1", snapshot("A:r1 B:r2", rig.clock.nowMs()));
        QSignalSpy told(rig.view.get(), &MachineViewState::sessionChanged);
        if (fromLocation) {
            rig.view->setInputs("m1", QStringLiteral("X"), false);
        } else {
            rig.view->setInputs("m1", QStringLiteral("A"), false);
            rig.nextShell = QStringLiteral("X");
            rig.view->newTerminal();
        }
        rig.settle();
        rig.clock.advance(7999ms);
        rig.runFrames();
        QCOMPARE(rig.view->current(), std::optional<QString>("X"));
        const int toldBefore = int(told.count());
        rig.clock.advance(1ms);
        rig.runFrames();
        QCOMPARE(rig.view->current(), std::optional<QString>("B"));
        QCOMPARE(told.count(), toldBefore + 1);
        QCOMPARE(told.last().at(0).toString(), QStringLiteral("B"));
    }

    // m1's reads complete after the view moved to m2: m2's preferences stay.
    void machineSwitchDropsStaleReads()
    {
        Rig rig;
        QCoro::waitFor(rig.store.inner.write("quenmar:order:m1", R"(["b","a"])"));
        QCoro::waitFor(rig.store.inner.write("quenmar:layout:m1", R"({"__all__":{"view":"grid","cols":4}})"));
        QCoro::waitFor(rig.store.inner.write("quenmar:layout:m2", R"({"__all__":{"view":"grid","cols":2}})"));
        rig.store.held = {"m1"};
        MachineSnapshot m2 = snapshot("a:r1 b:r2", rig.clock.nowMs());
        m2.machine->id = "m2";
        rig.feed.push("m1", snapshot("a:r1 b:r2", rig.clock.nowMs()));
        rig.feed.push("m2", m2);
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        rig.view->setInputs("m2", std::nullopt, false);
        rig.settle();
        QCOMPARE(rig.view->cols(), 2);
        QVERIFY(rig.view->grid());
        rig.store.release("m1");
        rig.settle();
        QCOMPARE(rig.view->machineId(), QStringLiteral("m2"));
        QCOMPARE(rig.view->cols(), 2);
        QVERIFY(rig.view->paneOrder().isEmpty());
        QCOMPARE(rig.view->visibleIds(), (QStringList{"a", "b"}));
        // m1's snapshots no longer reach the view.
        rig.feed.push("m1", snapshot("z:r1", rig.clock.nowMs()));
        QCOMPARE(rig.view->allIds(), (QStringList{"a", "b"}));
    }

    // The user picks Grid and drags c before a while m1's stored layouts and order are still
    // being read: both show at once, survive the read's late answer, are made again on what was
    // read (the other workspace's layout kept, the move made on the stored order) and only then
    // stored.
    void changesBeforeTheStoredPrefsAnswer()
    {
        Rig rig;
        QCoro::waitFor(rig.store.inner.write("quenmar:order:m1", R"(["c","b","a"])"));
        QCoro::waitFor(rig.store.inner.write("quenmar:layout:m1", R"({"w1":{"view":"single","cols":2}})"));
        rig.store.held = {"m1"};
        rig.feed.push("m1", snapshot("a:r1 b:r2 c:r3", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        QVERIFY(!rig.view->grid());
        rig.view->chooseView("grid");
        QVERIFY(rig.view->grid());
        QCOMPARE(rig.view->visibleIds(), (QStringList{"a", "b", "c"}));
        rig.view->reorder("m1/c", "m1/a", false);
        QCOMPARE(rig.view->visibleIds(), (QStringList{"c", "a", "b"}));
        rig.settle();
        // Nothing stored over what is still being read.
        QCOMPARE(rig.stored("quenmar:layout:m1"), QStringLiteral(R"({"w1":{"view":"single","cols":2}})"));
        QCOMPARE(rig.stored("quenmar:order:m1"), QStringLiteral(R"(["c","b","a"])"));

        rig.store.release("m1");
        rig.settle();
        QVERIFY(rig.view->grid());
        QCOMPARE(rig.view->visibleIds(), (QStringList{"b", "c", "a"}));
        QCOMPARE(rig.stored("quenmar:layout:m1"),
                 QStringLiteral(R"({"w1":{"view":"single","cols":2},"__all__":{"view":"grid","cols":2}})"));
        QCOMPARE(rig.stored("quenmar:order:m1"), QStringLiteral(R"(["b","c","a"])"));
        QCOMPARE(rig.stored("quenmar:view"), QStringLiteral("grid"));
        // Later changes are stored at once.
        rig.view->chooseView("single");
        rig.settle();
        QCOMPARE(rig.stored("quenmar:view"), QStringLiteral("single"));
    }

    // Columns 3 on m1: the seed "grid"/"3" and m1's layout are stored; m2 then opens in it.
    void chooseColumnsStoresSeedAndLayout()
    {
        Rig rig;
        rig.feed.push("m1", snapshot("A:r1", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        QVERIFY(!rig.view->grid());
        rig.view->chooseView("grid");
        rig.view->chooseColumns(3);
        rig.settle();
        QCOMPARE(rig.stored("quenmar:view"), QStringLiteral("grid"));
        QCOMPARE(rig.stored("quenmar:cols"), QStringLiteral("3"));
        QCOMPARE(rig.stored("quenmar:layout:m1"), QStringLiteral(R"({"__all__":{"view":"grid","cols":3}})"));
        rig.view->setInputs("m2", std::nullopt, false);
        rig.settle();
        QVERIFY(rig.view->grid());
        QCOMPARE(rig.view->cols(), 3);
    }

    // Single and Grid hand the same terminal controller to a session; gone sessions drop theirs.
    void panesSurviveLayoutSwitch()
    {
        Rig rig;
        rig.feed.push("m1", snapshot("A:r1 B:r2", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        auto *a = rig.view->paneFor("A");
        auto *b = rig.view->paneFor("B");
        QVERIFY(a && b && a != b);
        rig.view->toggleView();
        QVERIFY(rig.view->grid());
        QCOMPARE(rig.view->paneFor("A"), a);
        rig.view->toggleView();
        QCOMPARE(rig.view->paneFor("B"), b);
        QCOMPARE(rig.view->registry()->count(), 2);
        // A reconnect (no map) keeps them; a map without A releases A's.
        MachineSnapshot lost = snapshot("", rig.clock.nowMs());
        lost.sessionsKnown = false;
        rig.feed.push("m1", lost);
        QCOMPARE(rig.view->registry()->count(), 2);
        rig.feed.push("m1", snapshot("B:r2", rig.clock.nowMs()));
        QCOMPARE(rig.view->registry()->count(), 1);
        QCOMPARE(rig.view->registry()->find("m1/B"), b);
    }

    void workspacesFilterAndPrune()
    {
        Rig rig({"grid", "2"});
        MachineSnapshot s = snapshot("a:r1 b:r2 c:r3", rig.clock.nowMs());
        s.doc =
            WorkspaceDoc{{Workspace{"w1", "Web", "", 0}, Workspace{"w2", "Ops", "", 1}}, {{"a", "w1"}, {"c", "w1"}}};
        rig.feed.push("m1", s);
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        rig.view->selectWorkspace("w1");
        QCOMPARE(rig.view->visibleIds(), (QStringList{"a", "c"}));
        QCOMPARE(rig.view->workspaceName(), QStringLiteral("Web"));
        rig.view->chooseColumns(4);
        rig.view->selectWorkspace("w2");
        QCOMPARE(rig.view->emptyTitle(), QStringLiteral("Nothing in Ops."));
        // Showing a session of another workspace switches to All.
        rig.view->show("b");
        QCOMPARE(rig.view->workspace(), QStringLiteral("__all__"));
        // w1 deleted: its layout goes and the map is stored again.
        rig.view->workspaceDeleted(WorkspaceDoc{{Workspace{"w2", "Ops", "", 1}}, {}});
        rig.settle();
        QCOMPARE(rig.stored("quenmar:layout:m1"), QStringLiteral("{}"));
    }

    void closeAndClearFinished()
    {
        Rig rig;
        rig.feed.push("m1", snapshot("A:r5 B:d1 C:d2 D:r3", rig.clock.nowMs()));
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();
        QCOMPARE(rig.view->current(), std::optional<QString>("A"));
        rig.view->closeActive();
        rig.settle();
        QCOMPARE(rig.closed, QStringList{"A"});
        rig.feed.push("m1", snapshot("B:d1 C:d2 D:r3", rig.clock.nowMs()));
        QCOMPARE(rig.view->current(), std::optional<QString>("D")); // the next build's top
        rig.failDismiss = "C";
        rig.view->clearFinished();
        rig.settle();
        QCOMPARE(rig.dismissed, QStringList{"B"}); // C failed; the loop went on
        QCOMPARE(rig.forgotten, QStringList{"B"});
        // Grid without a selection closes nothing.
        Rig grid({"grid", "2"});
        grid.feed.push("m1", snapshot("A:r1", grid.clock.nowMs()));
        grid.view->setInputs("m1", std::nullopt, false);
        grid.settle();
        grid.view->closeActive();
        grid.settle();
        QVERIFY(grid.closed.isEmpty());
    }

    void refusalsBecomeToasts()
    {
        Rig rig;
        rig.view->setInputs("m1", std::nullopt, false);
        QSignalSpy toasts(rig.view.get(), &MachineViewState::toast);
        rig.feed.refuse("m1", "not allowed");
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("not allowed"));
    }

    // The actions sheet the view opens: the view's state, the machine and its session count,
    // and the rows that state allows. "New session here" never: the view has its own.
    void actionsSheet_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("conn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("rows");
        const QStringList always{"workspaces:Workspaces", "rename:Rename machine", "delete:Delete machine"};
        QTest::newRow("connected") << "connected" << int(MachineConn::connected) << "online  ·  2 sessions"
                                   << QStringList{"files:Files", "ports:Ports and previews"} + always;
        QTest::newRow("reconnecting") << "reconnecting" << int(MachineConn::connecting) << "" << always;
        QTest::newRow("not enrolled") << "enroll" << int(MachineConn::enrollNeeded)
                                      << "this phone is not enrolled on it" << always;
        QTest::newRow("unreachable") << "error" << int(MachineConn::error) << "could not be reached" << always;
        QTest::newRow("offline") << "offline" << int(MachineConn::offline) << "offline · last seen 6m ago" << always;
    }
    void actionsSheet()
    {
        QFETCH(QString, state);
        QFETCH(int, conn);
        QFETCH(QString, status);
        QFETCH(QStringList, rows);
        Rig rig;
        const int64_t now = rig.clock.nowMs();
        MachineSnapshot s = snapshot("A:r1 B:w2", state == "offline" ? now - 6 * 60 * 1000 : now);
        s.sessionsKnown = state != "reconnecting";
        s.sessionsError = s.noDaemon = state == "enroll";
        if (state == "error")
            s.sessionsError = true;
        rig.feed.push("m1", s);
        rig.view->setInputs("m1", std::nullopt, false);
        rig.settle();

        MachineOps ops;
        ops.nowMs = [&] { return rig.clock.nowMs(); };
        MachineActionsModel actions(ops);
        std::unique_ptr<MachineSheetModel> sheet(rig.view->actionsSheet(&actions));
        QVERIFY(sheet);
        QCOMPARE(sheet->conn(), conn);
        QCOMPARE(sheet->machineId(), QStringLiteral("m1"));
        QCOMPARE(sheet->label(), QStringLiteral("box"));
        QCOMPARE(sheet->title(), QStringLiteral("box"));
        QCOMPARE(sheet->statusLine(), status);
        QStringList shown;
        for (const QVariant &v : sheet->rows()) {
            const auto row = v.value<ui::QzMenuRow>();
            shown << row.id + ":" + row.label;
        }
        QCOMPARE(shown, rows);
        QVERIFY(!shown.join(' ').contains("New session"));
        QVERIFY(!rig.view->actionsSheet(nullptr));
    }
};

QUENMAR_TEST_MAIN(TestMachineView)
#include "tst_machine_view.moc"
