// The session views' models with recording fakes and a manual clock: the actions offered by
// the application's state and the order of their steps, the snapshot the sheet keeps once the
// row is gone, toasts only while their caller lives, the press gesture's timing, the
// new-session sheet (presets, chips, stale recents, the order of starting) and the jump
// sheet's cursor and open order, and the vitals strip's single reading of the time.

#include "common/test_main.h"
#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/wire/strict_json.h"
#include "support/keyed_rows.h"
#include "ui/kit/qz_models.h"
#include "ui/sessions/jump_sheet_model.h"
#include "ui/sessions/new_session_model.h"
#include "ui/sessions/session_rows.h"
#include "ui/sessions/vitals_strip_model.h"

#include "support/recording_session_backend.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace quenmar;
using namespace quenmar::ui;
using quenmar::async::Completer;
using quenmar::testing::RecordingBackend;
using namespace std::chrono_literals;

namespace {

struct Toasts
{
    QStringList shown;
    Toaster toaster()
    {
        return [this](QObject *, const QString &message) { shown.append(message); };
    }
};

SessionViewPtr view(SessionStatus status, const QString &name = QStringLiteral("build"))
{
    return std::make_shared<const SessionView>(QStringLiteral("s-abc123"), QStringLiteral("claude"), name, 4, status,
                                               QStringLiteral("claude"));
}

const Workspace kOps{QStringLiteral("ws-000000000001"), QStringLiteral("Ops"), QStringLiteral("#F2545B"), 0};
const Workspace kWeb{QStringLiteral("ws-000000000002"), QStringLiteral("Web"), QStringLiteral("#nope"), 1};

SessionRowData rowOf(SessionStatus status, std::optional<Workspace> ws = std::nullopt,
                     QList<Workspace> all = {kOps, kWeb})
{
    return SessionRowData::of(QStringLiteral("m1"), view(status), QStringLiteral("Studio"), ws, all);
}

QStringList keys(const SessionActionsSheetModel &sheet)
{
    QStringList out;
    for (const QVariant &r : sheet.rows())
        out.append(r.value<QzMenuRow>().id);
    return out;
}

// The fixture of the actions: a backend, the clock and the toasts.
struct Actions
{
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    ManualClock clock;
    Toasts toasts;
    std::unique_ptr<SessionsViewModel> sessions = std::make_unique<SessionsViewModel>(backend, clock, toasts.toaster());
    QObject caller;

    std::unique_ptr<SessionActionsSheetModel> open(const SessionRowData &row)
    {
        return std::unique_ptr<SessionActionsSheetModel>(sessions->actions(row, &caller));
    }
};

// Launch history whose answers the test gives, one Completer per recent() call.
class FakeRecents final : public LaunchRecents
{
public:
    QStringList log;
    QList<Completer<QList<Launch>>> pending;
    QStringList asked;

    QCoro::Task<QList<Launch>> recent(QString machineId) override
    {
        asked.append(machineId);
        Completer<QList<Launch>> c;
        pending.append(c);
        co_return co_await c.future();
    }
    QCoro::Task<> remember(QString machineId, QString cmd, QString cwd) override
    {
        log.append(QStringLiteral("remember %1 [%2] [%3]").arg(machineId, cmd, cwd));
        co_return;
    }
};

Machine machine(const char *id, const char *label = "")
{
    return Machine{QString::fromLatin1(id), QString::fromLatin1(label), 0, std::nullopt};
}

QStringList presetLabels(const NewSessionSheetModel &m)
{
    QStringList out;
    for (int i = 0; i < m.presetRows()->rowCount(); ++i) {
        const auto map = testing::keyedRow(*m.presetRows(), i);
        out.append(map.value("name").toString() + (map.value("chosen").toBool() ? QStringLiteral("*") : QString()));
    }
    return out;
}

FleetState fleetOf(int sessions)
{
    FleetState fleet;
    fleet.machines = fetchedMachines({machine("m1", "Studio"), machine("m2")});
    SessionMap map;
    for (int i = 0; i < sessions; ++i) {
        map.put(std::make_shared<const SessionView>(QStringLiteral("s-%1").arg(i, 6, 10, QLatin1Char('0')),
                                                    QStringLiteral("claude"), QStringLiteral("job %1").arg(i), i,
                                                    SessionStatus::running, QStringLiteral("claude")));
    }
    fleet.sessions = {{QStringLiteral("m1"), map}};
    return fleet;
}

} // namespace

class TestSessionViews final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offeredByState_data();
    void offeredByState();
    void stepsInOrder_data();
    void stepsInOrder();
    void snapshotOutlivesRowAndModel();
    void toastsOnlyWhileCallerLives_data();
    void toastsOnlyWhileCallerLives();
    void marks();
    void pressGesture();
    void newSessionPresetsAndChips_data();
    void newSessionPresetsAndChips();
    void newSessionStaleRecentsDropped();
    void newSessionStartOrder();
    void jumpCursorAndOpenOrder();
    void jumpFleetChangesKeepCursor();
    void vitalsReadTheTimeOncePerChange();
    void vitalsSheetOfFact_data();
    void vitalsSheetOfFact();
};

void TestSessionViews::offeredByState_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("mutesLoaded");
    QTest::addColumn<bool>("pinsLoaded");
    QTest::addColumn<bool>("pinsUsable");
    QTest::addColumn<bool>("withWorkspaces");
    QTest::addColumn<QString>("offered");
    const int running = int(SessionStatus::running);
    QTest::newRow("live, everything loaded") << running << true << true << true << true << "pin mute move rename stop";
    QTest::newRow("live, mutes loading") << running << false << true << true << true << "pin move rename stop";
    QTest::newRow("live, pins loading") << running << true << false << false << true << "mute move rename stop";
    QTest::newRow("live, pins locked") << running << true << true << false << true << "mute move rename stop";
    QTest::newRow("live, no workspaces") << running << true << true << true << false << "pin mute rename stop";
    QTest::newRow("waiting counts as live")
        << int(SessionStatus::waiting) << true << true << true << false << "pin mute rename stop";
    QTest::newRow("done") << int(SessionStatus::done) << true << true << true << true << "dismiss";
    QTest::newRow("crashed") << int(SessionStatus::crashed) << false << false << false << false << "dismiss";
}

void TestSessionViews::offeredByState()
{
    QFETCH(int, status);
    QFETCH(bool, mutesLoaded);
    QFETCH(bool, pinsLoaded);
    QFETCH(bool, pinsUsable);
    QFETCH(bool, withWorkspaces);
    QFETCH(QString, offered);
    Actions a;
    a.backend->mutedNow = mutesLoaded ? std::optional<bool>(false) : std::nullopt;
    a.backend->pinsNow = {pinsLoaded, pinsUsable, false};
    const auto sheet = a.open(
        rowOf(SessionStatus(status), std::nullopt, withWorkspaces ? QList<Workspace>{kOps} : QList<Workspace>{}));
    QCOMPARE(keys(*sheet).join(QLatin1Char(' ')), offered);
    QCOMPARE(sheet->title(), QStringLiteral("build"));
    QVERIFY(a.backend->log.isEmpty()); // opening runs nothing
}

void TestSessionViews::stepsInOrder_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("followUp");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("steps");
    const int live = int(SessionStatus::running);
    QTest::newRow("mute: store, refresh, service")
        << live << false << "mute"
        << ""
        << "" << QStringList() << QStringList{"setMuted m1/s-abc123 true", "refreshMutes", "pushMute m1/s-abc123 true"};
    QTest::newRow("unmute") << live << true << "mute"
                            << ""
                            << "" << QStringList()
                            << QStringList{"setMuted m1/s-abc123 false", "refreshMutes", "pushMute m1/s-abc123 false"};
    QTest::newRow("mute: the service's failure is ignored")
        << live << false << "mute"
        << ""
        << "" << QStringList{"pushMute"}
        << QStringList{"setMuted m1/s-abc123 true", "refreshMutes", "pushMute m1/s-abc123 true"};
    QTest::newRow("mute: a failed store stops there")
        << live << false << "mute"
        << ""
        << "" << QStringList{"setMuted"} << QStringList{"setMuted m1/s-abc123 true"};
    QTest::newRow("pin") << live << false << "pin"
                         << ""
                         << "" << QStringList() << QStringList{"togglePin m1/s-abc123"};
    QTest::newRow("stop: the pin goes first")
        << live << false << "stop"
        << "stop"
        << "confirm" << QStringList() << QStringList{"forgetPin m1/s-abc123", "stop m1/s-abc123"};
    QTest::newRow("dismiss: then the pin")
        << int(SessionStatus::done) << false << "dismiss"
        << ""
        << "" << QStringList() << QStringList{"dismiss m1/s-abc123", "forgetPin m1/s-abc123"};
    QTest::newRow("rename trimmed") << live << false << "rename"
                                    << "rename"
                                    << "  fix tests  " << QStringList() << QStringList{"rename m1/s-abc123 fix tests"};
    QTest::newRow("rename to blanks changes nothing") << live << false << "rename"
                                                      << "rename"
                                                      << "   " << QStringList() << QStringList();
    QTest::newRow("move to a workspace") << live << false << "move"
                                         << "move"
                                         << "ws-000000000002" << QStringList()
                                         << QStringList{"moveSession m1/s-abc123 ws-000000000002"};
    QTest::newRow("remove from the workspace") << live << false << "move"
                                               << "move"
                                               << "" << QStringList() << QStringList{"moveSession m1/s-abc123 <none>"};
    QTest::newRow("a key not offered does nothing") << int(SessionStatus::done) << false << "stop"
                                                    << ""
                                                    << "" << QStringList() << QStringList();
}

void TestSessionViews::stepsInOrder()
{
    QFETCH(int, status);
    QFETCH(bool, muted);
    QFETCH(QString, key);
    QFETCH(QString, followUp);
    QFETCH(QString, answer);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, steps);
    Actions a;
    a.backend->mutedNow = muted;
    a.backend->failing = failing;
    const auto sheet = a.open(rowOf(SessionStatus(status), kOps));
    QCOMPARE(sheet->choose(key), followUp);
    if (followUp == QLatin1String("stop")) {
        QVERIFY(a.backend->log.isEmpty()); // nothing before the confirmation
        sheet->stop();
    } else if (followUp == QLatin1String("rename")) {
        QVERIFY(a.backend->log.isEmpty());
        sheet->rename(answer);
    } else if (followUp == QLatin1String("move")) {
        QVERIFY(a.backend->log.isEmpty());
        sheet->move(answer);
    }
    QCOMPARE(a.backend->log, steps);
    QVERIFY(a.toasts.shown.isEmpty());
}

void TestSessionViews::snapshotOutlivesRowAndModel()
{
    Actions a;
    a.backend->mutedNow = true;
    a.backend->pinsNow = {true, true, true};
    auto sheet = a.open(rowOf(SessionStatus::running, kOps));
    QCOMPARE(keys(*sheet).join(QLatin1Char(' ')), QStringLiteral("pin mute move rename stop"));
    const auto pinRow = sheet->rows().first().value<QzMenuRow>();
    QCOMPARE(pinRow.label, QStringLiteral("Unpin"));
    QCOMPARE(sheet->rows().at(1).value<QzMenuRow>().label, QStringLiteral("Unmute"));
    // The move rows mark the current workspace; the session has one, so it can leave it.
    const QList<SessionMoveRow> moves = sheet->moveRows();
    QCOMPARE(moves.size(), 2);
    QVERIFY(moves[0].current);
    QVERIFY(!moves[1].current);
    QVERIFY(sheet->hasWorkspace());
    // The state changes and the list's view model goes while the sheet is open: the sheet acts
    // on what it read when it opened.
    a.backend->mutedNow = false;
    a.sessions.reset();
    QCOMPARE(sheet->choose(QStringLiteral("mute")), QString());
    QCOMPARE(a.backend->log.first(), QStringLiteral("setMuted m1/s-abc123 false"));

    // A session without a workspace has no "Remove from workspace".
    Actions b;
    QVERIFY(!b.open(rowOf(SessionStatus::running))->hasWorkspace());
}

void TestSessionViews::toastsOnlyWhileCallerLives_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("callerAlive");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("pin fails, caller alive") << "pin"
                                             << "togglePin" << true << QStringList{"Could not save the pin."};
    QTest::newRow("pin fails, caller gone") << "pin"
                                            << "togglePin" << false << QStringList();
    QTest::newRow("move fails, caller alive") << "move"
                                              << "moveSession" << true << QStringList{"Could not move the session."};
    QTest::newRow("move fails, caller gone") << "move"
                                             << "moveSession" << false << QStringList();
    QTest::newRow("rename fails: nothing said") << "rename"
                                                << "rename" << true << QStringList();
    QTest::newRow("stop fails: nothing said") << "stop"
                                              << "stop" << true << QStringList();
}

void TestSessionViews::toastsOnlyWhileCallerLives()
{
    QFETCH(QString, key);
    QFETCH(QString, failing);
    QFETCH(bool, callerAlive);
    QFETCH(QStringList, toasts);
    auto backend = std::make_shared<RecordingBackend>();
    backend->failing = {failing};
    ManualClock clock;
    Toasts shown;
    SessionsViewModel sessions(backend, clock, shown.toaster());
    auto caller = std::make_unique<QObject>();
    std::unique_ptr<SessionActionsSheetModel> sheet(
        sessions.actions(rowOf(SessionStatus::running, kOps), caller.get()));
    if (!callerAlive)
        caller.reset();
    const QString next = sheet->choose(key);
    if (next == QLatin1String("move"))
        sheet->move(kWeb.id);
    else if (next == QLatin1String("rename"))
        sheet->rename(QStringLiteral("x"));
    else if (next == QLatin1String("stop"))
        sheet->stop();
    QCOMPARE(shown.shown, toasts);
}

void TestSessionViews::marks()
{
    Actions a;
    QSignalSpy changed(a.sessions.get(), &SessionsViewModel::marksChanged);
    const SessionRowData row = rowOf(SessionStatus::running);
    a.backend->mutedNow = std::nullopt;        // loading: not muted
    a.backend->pinsNow = {false, false, true}; // not loaded: not pinned
    QVERIFY(!a.sessions->muted(row));
    QVERIFY(!a.sessions->pinned(row));
    a.backend->mutedNow = true;
    a.backend->pinsNow = {true, false, true}; // loaded but locked: the pin shows
    a.backend->onMarks();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(a.sessions->marks(), 1);
    QVERIFY(a.sessions->muted(row));
    QVERIFY(a.sessions->pinned(row));
    // Row values.
    QCOMPARE(row.title(), QStringLiteral("build"));
    QVERIFY(!row.finished());
    QCOMPARE(a.sessions->workspaceColor(kOps.color, Qt::gray), QColor(0xF2, 0x54, 0x5B));
    QCOMPARE(a.sessions->workspaceColor(kWeb.color, Qt::gray), QColor(Qt::gray));
}

void TestSessionViews::pressGesture()
{
    ManualClock clock;
    PressGesture press(clock);
    QSignalSpy held(&press, &PressGesture::held);
    press.press();
    clock.advance(499ms);
    QVERIFY(press.release()); // a tap
    QCOMPARE(held.size(), 0);
    press.press();
    clock.advance(500ms);
    QCOMPARE(held.size(), 1);  // the long press, while still held
    QVERIFY(!press.release()); // and no tap after it
    press.press();
    press.cancel();
    clock.advance(1000ms);
    QCOMPARE(held.size(), 1);
    QVERIFY(!press.release());
}

void TestSessionViews::newSessionPresetsAndChips_data()
{
    QTest::addColumn<std::optional<QStringList>>("agents");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("presets");
    QTest::newRow("unknown") << std::optional<QStringList>() << "claude"
                             << QStringList{"claude*", QString::fromUtf8("claude \u00b7 skip permissions"), "codex",
                                            "shell"};
    QTest::newRow("codex only") << std::optional<QStringList>(QStringList{"codex"}) << "codex"
                                << QStringList{"codex*", "shell"};
    QTest::newRow("none installed") << std::optional<QStringList>(QStringList{}) << "" << QStringList{"shell*"};
}

void TestSessionViews::newSessionPresetsAndChips()
{
    QFETCH(std::optional<QStringList>, agents);
    QFETCH(QString, initial);
    QFETCH(QStringList, presets);
    NewSessionSheetModel m({machine("m1")}, std::nullopt, {}, nullptr, [agents](const QString &) { return agents; });
    QCOMPARE(m.command(), initial);
    QCOMPARE(presetLabels(m), presets);
    QVERIFY(!m.showMachines());
    // Chips follow the trimmed command text.
    m.setCommand(QStringLiteral("  shell  "));
    QVERIFY(!presetLabels(m).contains(QStringLiteral("shell*"))); // "shell" is a label, its command is empty
    m.setCommand(QStringLiteral("   "));
    QVERIFY(presetLabels(m).contains(QStringLiteral("shell*")));
    if (agents && agents->contains(QStringLiteral("codex"))) {
        m.setCommand(QStringLiteral("  codex \t"));
        QVERIFY(presetLabels(m).contains(QStringLiteral("codex*")));
        m.setCommand(QStringLiteral("codex --full-auto"));
        QVERIFY(!presetLabels(m).join(QString()).contains(QLatin1Char('*')));
    }
    // A chip replaces the command text.
    m.choosePreset(int(presets.size()) - 1);
    QCOMPARE(m.command(), QString());
}

void TestSessionViews::newSessionStaleRecentsDropped()
{
    auto recents = std::make_shared<FakeRecents>();
    NewSessionSheetModel m({machine("m1", "Studio"), machine("m2")}, QStringLiteral("m1"), {}, recents, {});
    QVERIFY(m.showMachines());
    QCOMPARE(testing::keyedRow(*m.machineRows(), 1).value("name").toString(), QStringLiteral("m2")); // no label: the id
    QCOMPARE(testing::keyedColumn(*m.machineRows(), "chosen"), (QVariantList{true, false}));
    QCOMPARE(recents->asked, QStringList{"m1"});
    m.setCommand(QStringLiteral("make"));
    m.setDirectory(QStringLiteral("~/src"));
    m.pickMachine(QStringLiteral("m2"));
    QCOMPARE(testing::keyedColumn(*m.machineRows(), "chosen"), (QVariantList{false, true}));
    m.pickMachine(QStringLiteral("m2")); // the same machine again: nothing
    QCOMPARE(recents->asked, (QStringList{"m1", "m2"}));
    QCOMPARE(m.command(), QStringLiteral("make")); // the texts stay
    QCOMPARE(m.directory(), QStringLiteral("~/src"));
    // m2's answer comes first, then m1's late one, which is dropped.
    recents->pending[1].complete({Launch{"codex", "/srv/web"}});
    QTRY_COMPARE(m.recents().size(), 1);
    recents->pending[0].complete({Launch{"claude", "/a"}, Launch{"", ""}});
    QTest::qWait(20);
    QCOMPARE(m.recents(), (QList<Launch>{Launch{"codex", "/srv/web"}}));
    // The sheet going away before an answer is fine.
    auto gone =
        std::make_unique<NewSessionSheetModel>(QList<Machine>{machine("m1")}, std::nullopt,
                                               NewSessionSheetModel::Start{}, recents, NewSessionSheetModel::Agents{});
    gone.reset();
    recents->pending.last().complete({Launch{"x", "y"}});
    QTest::qWait(20);
}

void TestSessionViews::newSessionStartOrder()
{
    auto recents = std::make_shared<FakeRecents>();
    QStringList order;
    auto m = std::make_unique<NewSessionSheetModel>(
        QList<Machine>{machine("m1"), machine("m2")}, QStringLiteral("m2"),
        [&order, &recents](QString id, QString cmd, QString cwd) {
            order.append(recents->log); // what was remembered before the start
            order.append(QStringLiteral("start %1 [%2] [%3]").arg(id, cmd, cwd));
        },
        recents, NewSessionSheetModel::Agents{});
    recents->pending[0].complete({Launch{"", ""}, Launch{" claude ", QString(40, QLatin1Char('d'))}});
    QTRY_COMPARE(m->recents().size(), 2);
    const QVariantMap shell = testing::keyedRow(*m->recentRows(), 0);
    QCOMPARE(shell.value("command").toString() + shell.value("tail").toString(), QStringLiteral("shell~"));
    QCOMPARE(shell.value("accessible").toString(), QStringLiteral("Start shell in ~"));
    const QVariantMap long_ = testing::keyedRow(*m->recentRows(), 1);
    QCOMPARE(long_.value("tail").toString(), QStringLiteral("\u2026") + QString(29, QLatin1Char('d')));
    QVERIFY(long_.value("accessible").toString().endsWith(QString(40, QLatin1Char('d'))));

    m->setCommand(QStringLiteral("  codex  "));
    m->setDirectory(QStringLiteral(" ~/web "));
    m->start();
    QCOMPARE(order, (QStringList{"remember m2 [codex] [~/web]", "start m2 [codex] [~/web]"}));
    order.clear();
    recents->log.clear();
    m->startRecent(1); // as stored, untrimmed
    QCOMPARE(order,
             (QStringList{QStringLiteral("remember m2 [ claude ] [%1]").arg(QString(40, QLatin1Char('d'))),
                          QStringLiteral("start m2 [ claude ] [%1]").arg(QString(40, QLatin1Char('d')))}));
    // Empty fields: an empty command and directory.
    order.clear();
    recents->log.clear();
    m->setCommand(QString());
    m->setDirectory(QStringLiteral("   "));
    m->start();
    QCOMPARE(order.last(), QStringLiteral("start m2 [] []"));
    // Without a history nothing is remembered; the start still runs.
    QStringList started;
    NewSessionSheetModel bare(
        {machine("m1")}, std::nullopt, [&started](QString id, QString, QString) { started.append(id); }, nullptr,
        NewSessionSheetModel::Agents{});
    bare.start();
    QCOMPARE(started, QStringList{"m1"});
}

void TestSessionViews::jumpCursorAndOpenOrder()
{
    QStringList events;
    QList<JumpTarget> extra{
        {"Settings", "place", "/settings", nullptr, [&events] { events.append("action Settings"); }, std::nullopt}};
    JumpSheetModel withOnOpen(
        extra,
        [&events](QString m, std::optional<QString> s) { events.append("open " + m + " " + s.value_or("<none>")); },
        [&events](QString route) { events.append("go " + route); });
    QObject::connect(&withOnOpen, &JumpSheetModel::closeRequested, [&events] { events.append("close"); });
    withOnOpen.setFleet(fleetOf(2));
    // job 1, job 0, Studio, m2, Settings.
    QCOMPARE(withOnOpen.shown().size(), 5);
    QCOMPARE(withOnOpen.selected(), 0);
    QVERIFY(!withOnOpen.markSelected());
    withOnOpen.up(); // from the first to the last
    QCOMPARE(withOnOpen.selected(), 4);
    QVERIFY(withOnOpen.markSelected());
    withOnOpen.down(); // and round to the first
    QCOMPARE(withOnOpen.selected(), 0);
    withOnOpen.down();
    withOnOpen.setQuery(QStringLiteral("job")); // typing: back to the first row
    QCOMPARE(withOnOpen.selected(), 0);
    withOnOpen.down();
    withOnOpen.submit();
    QCOMPARE(events, (QStringList{"close", "open m1 s-000000"}));
    events.clear();
    withOnOpen.setQuery(QStringLiteral("studio machine"));
    withOnOpen.submit();
    QCOMPARE(events, (QStringList{"close", "open m1 <none>"}));
    events.clear();
    withOnOpen.setQuery(QStringLiteral("SETT"));
    withOnOpen.openAt(0);
    QCOMPARE(events, (QStringList{"close", "action Settings"}));
    events.clear();
    withOnOpen.setQuery(QStringLiteral("zebra"));
    QCOMPARE(withOnOpen.rows()->count(), 0);
    withOnOpen.submit(); // nothing shown: nothing
    withOnOpen.down();
    QVERIFY(events.isEmpty());

    // Without onOpen a choice goes to its route.
    JumpSheetModel routed({}, {}, [&events](QString route) { events.append("go " + route); });
    QObject::connect(&routed, &JumpSheetModel::closeRequested, [&events] { events.append("close"); });
    routed.setFleet(fleetOf(1));
    routed.submit();
    QCOMPARE(events, (QStringList{"close", "go /terminal/m1/s-000000"}));
    // A row's kind picks its trailing mark.
    const KeyedListModel &rows = *routed.rows();
    QCOMPARE(rows.data(rows.index(0), rows.role("kind")).toString(), QStringLiteral("session"));
    QCOMPARE(rows.data(rows.index(1), rows.role("kind")).toString(), QStringLiteral("machine"));
    QCOMPARE(rows.data(rows.index(0), KeyedListModel::KeyRole).toString(), QStringLiteral("session:m1/s-000000"));
    QCOMPARE(rows.data(rows.index(1), KeyedListModel::KeyRole).toString(), QStringLiteral("machine:m1"));
}

void TestSessionViews::jumpFleetChangesKeepCursor()
{
    JumpSheetModel m({}, {}, {});
    m.setFleet(fleetOf(40));
    QCOMPARE(m.shown().size(), 30);
    for (int i = 0; i < 3; ++i)
        m.down();
    QCOMPARE(m.selected(), 3);
    m.setFleet(fleetOf(41)); // the cursor survives
    QCOMPARE(m.selected(), 3);
    m.setFleet(fleetOf(0)); // two machines left: limited to the last row
    QCOMPARE(m.shown().size(), 2);
    QCOMPARE(m.selected(), 1);
}

void TestSessionViews::vitalsReadTheTimeOncePerChange()
{
    ManualClock clock(1'700'000'000'000);
    QStringList copied;
    VitalsStripModel m(Machine{"m1", "Studio", 0, QStringLiteral("1.3.0")}, clock,
                       [&copied](const QString &t) { copied.append(t); });
    QVERIFY(!m.shown());
    m.setLatestBuild(QStringLiteral("1.4.0"));
    QVERIFY(m.shown());
    QCOMPARE(m.facts().first().key, QStringLiteral("vitals-update"));
    m.setReading(MachineVitals().apply(
        wire::parseObject(R"({"t":"limits","limits":{"agent":"claude","at":1700000000000,"seven_day":{"used":50}}})")));
    auto value = [&m] {
        return testing::keyedRow(*m.factRows(), 1).value("parts").value<QList<VitalsFactPart>>().at(1).tone;
    };
    QCOMPARE(value(), QStringLiteral("fg"));
    clock.advance(std::chrono::minutes(11));
    QCOMPARE(value(), QStringLiteral("fg")); // no timer: the strip has not been built again
    QCOMPARE(m.limitsSheet("claude").note, QStringLiteral("Read on the machine just now."));
    m.setLatestBuild(QStringLiteral("1.4.1")); // the list changes: built again, now stale
    QCOMPARE(value(), QStringLiteral("fgFaint"));
    QCOMPARE(m.limitsSheet("claude").note,
             QStringLiteral("Read on the machine 11m ago \u2014 it updates when the agent next runs."));
    QCOMPARE(m.updateSheet().sentence,
             QStringLiteral("This machine runs quenmard 1.3.0; 1.4.1 is out. Run this on the machine:"));
    QVERIFY(m.sysSheet() == VitalsSheet());
    m.copyCommand();
    QCOMPARE(copied, QStringList{"sudo quenmard update"});
}

void TestSessionViews::vitalsSheetOfFact_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("note");
    QTest::newRow("update") << "vitals-update" << true << "Update quenmard" << QStringList() << false;
    QTest::newRow("an agent's limits") << "vitals-claude" << false << "Claude Code budget"
                                       << QStringList{"Per 5 hours", "Per 7 days"} << true;
    QTest::newRow("load") << "vitals-sys" << false << "Machine load" << QStringList{"CPU", "Memory"} << false;
    QTest::newRow("an agent without a reading") << "vitals-codex" << false << "" << QStringList() << false;
    QTest::newRow("not a fact's key") << "sys" << false << "" << QStringList() << false;
}

void TestSessionViews::vitalsSheetOfFact()
{
    QFETCH(QString, key);
    QFETCH(bool, update);
    QFETCH(QString, title);
    QFETCH(QStringList, labels);
    QFETCH(bool, note);
    ManualClock clock(1'700'000'000'000);
    VitalsStripModel m(Machine{"m1", "Studio", 0, QStringLiteral("1.3.0")}, clock, [](const QString &) {});
    m.setLatestBuild(QStringLiteral("1.4.0"));
    const MachineVitals vitals =
        MachineVitals()
            .apply(wire::parseObject(
                R"({"t":"limits","limits":{"agent":"claude","at":1700000000000,"five_hour":{"used":10},"seven_day":{"used":50}}})"))
            .apply(wire::parseObject(R"({"t":"stats","cpu":12.2,"mem_used":1,"mem_total":2})"));
    m.setReading(vitals);
    QCOMPARE(testing::keyedColumn(*m.factRows(), "key"),
             (QVariantList{"vitals-update", "vitals-claude", "vitals-sys"}));
    QCOMPARE(testing::keyedColumn(*m.factRows(), "kind"), (QVariantList{"update", "limits", "sys"}));

    const VitalsSheet sheet = m.sheet(key);
    QCOMPARE(sheet.update, update);
    QCOMPARE(sheet.title, title);
    QStringList shown;
    for (const VitalsSheetLine &line : sheet.lines)
        shown.append(line.label);
    QCOMPARE(shown, labels);
    QCOMPARE(!sheet.note.isEmpty(), note);
    QCOMPARE(!sheet.sentence.isEmpty(), update);
    QCOMPARE(sheet.command, update ? QStringLiteral("sudo quenmard update") : QString());

    // A new reading of one agent changes that fact's row in place: no fact goes or comes.
    QSignalSpy removed(m.factRows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(m.factRows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m.factRows(), &QAbstractItemModel::dataChanged);
    m.setReading(vitals.apply(wire::parseObject(
        R"({"t":"limits","limits":{"agent":"claude","at":1700000000000,"five_hour":{"used":60},"seven_day":{"used":50}}})")));
    QCOMPARE(removed.size() + inserted.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
}

QUENMAR_TEST_MAIN(TestSessionViews)
#include "tst_session_views.moc"
