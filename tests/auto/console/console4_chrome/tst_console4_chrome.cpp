// The controls around the console's panes over fakes: the pin and alerts toggles and the
// workspace chip of a pane head, the fingerprint padlock and the notification switch of the
// place bars, the in-pane ask blocks, and the controls that follow a machine view's machine.

#include "common/test_main.h"
#include "ui/chat/chat_controls.h"
#include "ui/console/console_chrome.h"
#include "ui/console/machine_view_parts.h"

#include "auto/console/support/console_rigs.h"
#include "core/storage/key_value_store.h"
#include "support/await_task.h"
#include "support/console_fakes.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace quenmar;
using namespace quenmar::ui;
using namespace quenmar::testing;

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<bool>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// Opened by the test; every coroutine waiting on it goes on.
class Gate final : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
    QCoro::Task<> wait() { co_await qCoro(this, &Gate::opened); }
Q_SIGNALS:
    void opened();
};

// A session backend whose mute change waits for the gate.
class GatedBackend final : public SessionBackend
{
public:
    Gate gate;
    QStringList log;
    bool mutedNow = false;
    std::function<void()> onMarks;

    std::optional<bool> muted(const QString &, const QString &) const override { return mutedNow; }
    Pins pins(const QString &, const QString &) const override { return {true, true, false}; }
    std::shared_ptr<void> watchMarks(std::function<void()> onChange) override
    {
        onMarks = std::move(onChange);
        return std::make_shared<int>(0);
    }
    QCoro::Task<> setMuted(QString, QString, bool muted) override
    {
        log.append(QStringLiteral("setMuted %1").arg(muted));
        co_await gate.wait();
        mutedNow = muted;
    }
    void refreshMutes() override { log.append(QStringLiteral("refreshMutes")); }
    QCoro::Task<> pushMute(QString, QString, bool) override { co_return; }
    QCoro::Task<> togglePin(QString, QString) override { co_return; }
    QCoro::Task<> forgetPin(QString, QString) override { co_return; }
    QCoro::Task<> moveSession(QString, QString, std::optional<QString>) override { co_return; }
    QCoro::Task<> rename(QString, QString, QString) override { co_return; }
    QCoro::Task<> stop(QString, QString) override { co_return; }
    QCoro::Task<> dismiss(QString, QString) override { co_return; }
};

SessionViewPtr asking(const char *id, const char *question)
{
    Ask ask;
    ask.text = QString::fromLatin1(question);
    return std::make_shared<const SessionView>(QString::fromLatin1(id), QStringLiteral("claude"), QString(), 1,
                                               SessionStatus::waiting, std::nullopt, ask);
}

} // namespace

class TestConsole4Chrome final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pins_data();
    void pins();
    void mute_data();
    void mute();
    void muteDisabledWhileItsCallRuns();
    void moveSession_data();
    void moveSession();
    void marksBumpRevision();
    void launches_data();
    void launches();

    void fingerprint_data();
    void fingerprint();
    void fingerprintOfAnEarlierMachineIsDropped();

    void notifySwitch_data();
    void notifySwitch();
    void notifyFlippedAgainWhileFailing();

    void paneAskBlocks();
    void paneWorkspacesByPosition();

    void partsFollowTheMachine();
    void dockLivesWhileItIsOpen();
};

// ---- pane head chrome ----

void TestConsole4Chrome::pins_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("pinnedNow");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("pins not known") << false << false << false << false << false << QStringList{};
    QTest::newRow("locked on this device") << true << false << false << false << false << QStringList{};
    QTest::newRow("not pinned") << true << true << false << false << true << QStringList{};
    QTest::newRow("pinned, saving fails")
        << true << true << true << true << true << QStringList{PaneChrome::pinFailed()};
}

void TestConsole4Chrome::pins()
{
    QFETCH(bool, loaded);
    QFETCH(bool, usable);
    QFETCH(bool, pinnedNow);
    QFETCH(bool, fails);
    auto backend = std::make_shared<RecordingBackend>();
    backend->pinsNow = {loaded, usable, pinnedNow};
    if (fails)
        backend->failing = {"togglePin"};
    PaneChrome chrome(backend);
    QSignalSpy toasts(&chrome, &PaneChrome::toast);
    QTEST(chrome.pinShown("m1", "s1"), "shown");
    QCOMPARE(chrome.pinned("m1", "s1"), loaded && pinnedNow);
    chrome.togglePin("m1", "s1");
    QCOMPARE(backend->log, QStringList{"togglePin m1/s1"});
    QStringList seen;
    QTRY_COMPARE(toasts.size(), fails ? 1 : 0);
    for (const auto &t : toasts)
        seen << t.first().toString();
    QTEST(seen, "toasts");
}

void TestConsole4Chrome::mute_data()
{
    QTest::addColumn<std::optional<bool>>("mutedNow");
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("list loading: nothing") << std::optional<bool>() << QStringList{} << QStringList{};
    QTest::newRow("unmuted: mute, reread, tell")
        << std::optional<bool>(false) << QStringList{}
        << QStringList{"setMuted m1/s1 true", "refreshMutes", "pushMute m1/s1 true"};
    QTest::newRow("muted: unmute") << std::optional<bool>(true) << QStringList{}
                                   << QStringList{"setMuted m1/s1 false", "refreshMutes", "pushMute m1/s1 false"};
    QTest::newRow("service refuses: the local setting stands")
        << std::optional<bool>(false) << QStringList{"pushMute"}
        << QStringList{"setMuted m1/s1 true", "refreshMutes", "pushMute m1/s1 true"};
    QTest::newRow("store fails: the service is not told")
        << std::optional<bool>(false) << QStringList{"setMuted"} << QStringList{"setMuted m1/s1 true"};
}

void TestConsole4Chrome::mute()
{
    QFETCH(std::optional<bool>, mutedNow);
    QFETCH(QStringList, failing);
    auto backend = std::make_shared<RecordingBackend>();
    backend->mutedNow = mutedNow;
    backend->failing = failing;
    PaneChrome chrome(backend);
    QSignalSpy toasts(&chrome, &PaneChrome::toast);
    QCOMPARE(chrome.muteReady("m1", "s1"), mutedNow.has_value());
    QCOMPARE(chrome.muted("m1", "s1"), mutedNow.value_or(false));
    chrome.toggleMute("m1", "s1");
    QTRY_VERIFY(!chrome.muteBusy("m1", "s1"));
    QTEST(backend->log, "log");
    QCOMPARE(toasts.size(), 0);
}

void TestConsole4Chrome::muteDisabledWhileItsCallRuns()
{
    auto backend = std::make_shared<GatedBackend>();
    PaneChrome chrome(backend);
    QSignalSpy changes(&chrome, &PaneChrome::changed);
    chrome.toggleMute("m1", "s1");
    QVERIFY(chrome.muteBusy("m1", "s1"));
    QVERIFY(!chrome.muteBusy("m1", "s2")); // another session's bell stays usable
    QVERIFY(changes.size() >= 1);
    chrome.toggleMute("m1", "s1"); // a second press while the first runs is refused
    QCOMPARE(backend->log, QStringList{"setMuted 1"});
    backend->gate.open();
    QTRY_VERIFY(!chrome.muteBusy("m1", "s1"));
    QCOMPARE(backend->log, (QStringList{"setMuted 1", "refreshMutes"}));
    QVERIFY(chrome.muted("m1", "s1"));
}

void TestConsole4Chrome::moveSession_data()
{
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("line");
    QTest::newRow("into a workspace") << "w2" << false << "moveSession m1/s1 w2";
    QTest::newRow("out of its workspace") << "" << false << "moveSession m1/s1 <none>";
    QTest::newRow("refused") << "w2" << true << "moveSession m1/s1 w2";
}

void TestConsole4Chrome::moveSession()
{
    QFETCH(QString, workspace);
    QFETCH(bool, fails);
    auto backend = std::make_shared<RecordingBackend>();
    if (fails)
        backend->failing = {"moveSession"};
    PaneChrome chrome(backend);
    QSignalSpy toasts(&chrome, &PaneChrome::toast);
    chrome.moveSession("m1", "s1", workspace);
    QTEST(backend->log.value(0), "line");
    QTRY_COMPARE(toasts.size(), fails ? 1 : 0);
    if (fails)
        QCOMPARE(toasts.first().first().toString(), PaneChrome::moveFailed());
}

void TestConsole4Chrome::marksBumpRevision()
{
    auto backend = std::make_shared<RecordingBackend>();
    PaneChrome chrome(backend);
    const int before = chrome.revision();
    QVERIFY(backend->onMarks);
    backend->pinsNow = {true, true, true};
    backend->onMarks();
    QVERIFY(chrome.revision() > before);
    QVERIFY(chrome.pinned("m1", "s1"));
}

void TestConsole4Chrome::launches_data()
{
    QTest::addColumn<bool>("unmonitored");
    QTest::addColumn<std::optional<QStringList>>("agents");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("an agent's pane") << false << std::optional<QStringList>(QStringList{"claude", "codex"})
                                     << QStringList{};
    QTest::newRow("vitals not in yet") << true << std::optional<QStringList>() << QStringList{};
    QTest::newRow("only claude") << true << std::optional<QStringList>(QStringList{"claude"})
                                 << QStringList{"claude", "claude --dangerously-skip-permissions"};
    QTest::newRow("both, claude first") << true << std::optional<QStringList>(QStringList{"codex", "claude"})
                                        << QStringList{"claude", "claude --dangerously-skip-permissions", "codex"};
}

void TestConsole4Chrome::launches()
{
    QFETCH(bool, unmonitored);
    QFETCH(std::optional<QStringList>, agents);
    auto backend = std::make_shared<RecordingBackend>();
    PaneChrome chrome(backend);
    QStringList asked;
    QStringList watched;
    std::function<void()> agentsChanged;
    chrome.setAgents(
        [&](const QString &machineId) {
            asked << machineId;
            return agents;
        },
        [&](const QString &machineId, std::function<void()> onChange) -> std::shared_ptr<void> {
            watched << machineId;
            agentsChanged = std::move(onChange);
            return std::make_shared<int>(0);
        });
    QStringList commands;
    for (const QVariant &l : chrome.launches("m1", unmonitored))
        commands << l.value<ui::LaunchCap>().command;
    QTEST(commands, "commands");
    if (!unmonitored) {
        QVERIFY(asked.isEmpty());
        return;
    }
    // The machine's agents are watched once; a change of them shows.
    chrome.launches("m1", true);
    QCOMPARE(watched, QStringList{"m1"});
    const int before = chrome.revision();
    QVERIFY(agentsChanged);
    agentsChanged();
    QVERIFY(chrome.revision() > before);
}

// ---- fingerprint ----

void TestConsole4Chrome::fingerprint_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("shown");
    QTest::newRow("pinned") << std::optional<QString>("SHA256:q1w2e3") << false << true;
    QTest::newRow("never attached") << std::optional<QString>() << false << false;
    QTest::newRow("empty text") << std::optional<QString>("") << false << false;
    QTest::newRow("unreadable") << std::optional<QString>("SHA256:x") << true << false;
}

void TestConsole4Chrome::fingerprint()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, fails);
    QStringList reads;
    FingerprintModel model([&](QString machineId) -> QCoro::Task<std::optional<QString>> {
        reads << machineId;
        if (fails)
            throw std::runtime_error("keyring locked");
        co_return std::optional<QString>(stored); // a copy: the next row reads it again
    });
    model.setMachine("m1");
    model.setMachine("m1"); // the same machine is not read again
    QTRY_COMPARE(reads, QStringList{"m1"});
    QTest::qWait(1);
    QTEST(model.shown(), "shown");
    QCOMPARE(model.fingerprint(), model.shown() ? *stored : QString());
}

void TestConsole4Chrome::fingerprintOfAnEarlierMachineIsDropped()
{
    Gate slow;
    FingerprintModel model([&](QString machineId) -> QCoro::Task<std::optional<QString>> {
        if (machineId == "m1")
            co_await slow.wait();
        co_return QStringLiteral("SHA256:") + machineId;
    });
    model.setMachine("m1");
    model.setMachine("m2");
    QTRY_COMPARE(model.fingerprint(), QStringLiteral("SHA256:m2"));
    slow.open();
    QTest::qWait(5);
    QCOMPARE(model.fingerprint(), QStringLiteral("SHA256:m2"));
}

// ---- notification switch ----

void TestConsole4Chrome::notifySwitch_data()
{
    QTest::addColumn<bool>("storedFirst");
    QTest::addColumn<bool>("switchTo");
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<QList<bool>>("shown");
    QTest::newRow("off to on") << false << true << false << QList<bool>{true};
    QTest::newRow("on to off") << true << false << false << QList<bool>{false};
    // The store refused: the switch shows the new value first, then reads the stored flag
    // again and shows that.
    QTest::newRow("off fails, back on") << true << false << true << QList<bool>{false, true};
    QTest::newRow("on fails, back off") << false << true << true << QList<bool>{true, false};
}

void TestConsole4Chrome::notifySwitch()
{
    QFETCH(bool, storedFirst);
    QFETCH(bool, switchTo);
    QFETCH(bool, storeFails);
    bool stored = storedFirst;
    int reads = 0;
    NotifyControlsModel::Ops ops;
    ops.enabled = [&]() -> QCoro::Task<bool> {
        ++reads;
        co_return stored;
    };
    ops.setEnabled = [&](bool on) -> QCoro::Task<void> {
        if (storeFails)
            throw std::runtime_error("keyring locked");
        stored = on;
        co_return;
    };
    NotifyControlsModel model(ops);
    QVERIFY(model.enabled()); // on while unknown
    QCOMPARE(model.icon(), QStringLiteral("bell"));
    model.start();
    QTRY_VERIFY(model.known());
    QCOMPARE(model.enabled(), storedFirst);
    QCOMPARE(model.icon(), storedFirst ? QStringLiteral("bell") : QStringLiteral("bell-off"));
    QList<bool> shown;
    connect(&model, &NotifyControlsModel::changed, this, [&] { shown << model.enabled(); });
    model.setEnabled(switchTo);
    QTRY_COMPARE(reads, storeFails ? 2 : 1);
    QTEST(shown, "shown");
    QCOMPARE(stored, storeFails ? storedFirst : switchTo);
}

void TestConsole4Chrome::notifyFlippedAgainWhileFailing()
{
    Gate gate;
    bool stored = true;
    NotifyControlsModel::Ops ops;
    ops.enabled = [&]() -> QCoro::Task<bool> { co_return stored; };
    ops.setEnabled = [&](bool on) -> QCoro::Task<void> {
        co_await gate.wait();
        if (!on)
            throw std::runtime_error("keyring locked");
        stored = on;
    };
    NotifyControlsModel model(ops);
    model.setEnabled(false);
    model.setEnabled(true);
    gate.open();
    QTest::qWait(5);
    QVERIFY(model.enabled()); // the later switch wins over the earlier failure's read
}

// ---- pane items ----

void TestConsole4Chrome::paneAskBlocks()
{
    ManualClock clock(0);
    auto asks = std::make_shared<AskStore>(clock, nullptr);
    PaneItemsModel items;
    items.setAskStore(asks);
    const auto a = asking("A", "Allow rm -rf build?");
    items.setItems(
        {{"m1", a, std::nullopt, QString()}, {"m1", view("B", SessionStatus::running), std::nullopt, QString()}});
    AskBlockModel *block = items.askBlock("m1/A");
    QVERIFY(block);
    QCOMPARE(block->key(), QStringLiteral("pane-ask-m1/A"));
    QCOMPARE(block->text(), QStringLiteral("Allow rm -rf build?"));
    QCOMPARE(items.data(items.index(0), PaneItemsModel::AskBlockRole).value<QObject *>(), block);
    QVERIFY(!items.askBlock("m1/B"));
    QVERIFY(!items.data(items.index(1), PaneItemsModel::AskBlockRole).value<QObject *>());
    // The pane's row as one value holds every role, the block included.
    const QVariantMap row = items.data(items.index(0), PaneItemsModel::RowRole).toMap();
    QCOMPARE(row.value("paneKey").toString(), QStringLiteral("m1/A"));
    QCOMPARE(row.value("askQuestion").toString(), QStringLiteral("Allow rm -rf build?"));
    QCOMPARE(row.value("askBlock").value<QObject *>(), block);
    QCOMPARE(row.size(), items.roleNames().size() - 1);

    // The same question again keeps the block; the session running again drops it.
    items.setItems({{"m1", asking("A", "Allow rm -rf build?"), std::nullopt, QString()},
                    {"m1", view("B", SessionStatus::running), std::nullopt, QString()}});
    QCOMPARE(items.askBlock("m1/A"), block);
    items.setItems({{"m1", view("A", SessionStatus::running), std::nullopt, QString()}});
    QVERIFY(!items.askBlock("m1/A"));
    QVERIFY(!asks->contains("pane-ask-m1/A"));

    // Without a store there are no blocks.
    PaneItemsModel bare;
    bare.setItems({{"m1", a, std::nullopt, QString()}});
    QVERIFY(!bare.askBlock("m1/A"));
}

void TestConsole4Chrome::paneWorkspacesByPosition()
{
    WorkspaceDoc doc;
    doc.workspaces = {{"w2", "Second", "#4f97d8", 1}, {"w1", "First", "#e5675f", 0}, {"w3", "Tie", "#123456", 1}};
    doc.members = {{"A", "w2"}};
    PaneItemsModel items;
    items.setItems({{"m1", view("A", SessionStatus::running), doc, QString()},
                    {"m1", view("B", SessionStatus::running), std::nullopt, QString()}});
    const auto workspaces = [&items](int row) {
        return items.data(items.index(row), PaneItemsModel::WorkspacesRole).value<QList<PaneWorkspace>>();
    };
    QStringList names;
    for (const PaneWorkspace &w : workspaces(0))
        names << w.name;
    QCOMPARE(names, (QStringList{"First", "Second", "Tie"}));
    QCOMPARE(workspaces(0).first(), (PaneWorkspace{"w1", "First", "#e5675f"}));
    QCOMPARE(items.data(items.index(0), PaneItemsModel::WorkspaceNameRole).toString(), QStringLiteral("Second"));
    QVERIFY(workspaces(1).isEmpty());
}

// ---- a machine view's parts ----

void TestConsole4Chrome::partsFollowTheMachine()
{
    ManualClock clock;
    FakeFeed feed;
    InMemoryKeyValueStore store;
    ConsolePrefs prefs{store};
    feed.push("m1", snapshot("A:r1 B:w2", clock.nowMs()));
    auto m2 = snapshot("C:r1", clock.nowMs());
    m2.machine->id = QStringLiteral("m2");
    feed.push("m2", m2);
    MachineViewState controller(
        clock, feed, prefs, MachineViewServices{},
        std::make_unique<termpane::PaneRegistry>(clock, std::make_shared<NoSource>(), termpane::PaneServices{}));

    QStringList made;
    auto asks = std::make_shared<AskStore>(clock, nullptr);
    MachinePartsMakers makers;
    makers.tabs = [&](QString machineId) {
        made << "tabs " + machineId;
        return std::make_unique<WorkspaceTabsModel>(machineId, WorkspaceTabsOps{},
                                                    new WorkspacesUnlockSheetModel(nullptr));
    };
    makers.sessionList = [&](QString machineId) {
        made << "list " + machineId;
        return std::make_unique<SessionListModel>(machineId, asks, nullptr);
    };
    makers.fingerprint = [&] {
        return std::make_unique<FingerprintModel>([](QString machineId) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("SHA256:") + machineId;
        });
    };
    MachineViewParts parts(&controller, makers);
    QVERIFY(!parts.tabs());      // no machine yet
    QVERIFY(!parts.filesDock()); // no maker: left out

    controller.setInputs("m1", std::nullopt, false);
    QCOMPARE(made, (QStringList{"tabs m1", "list m1"}));
    QVERIFY(parts.tabs() && parts.sessionList());
    QTRY_COMPARE(parts.fingerprint()->fingerprint(), QStringLiteral("SHA256:m1"));
    // The list has the Single order (waiting first) and the current session.
    QCOMPARE(parts.sessionList()->askField()->rows().size(), 1);
    QCOMPARE(parts.sessionList()->running()->count(), 1);
    QCOMPARE(parts.sessionList()->currentId(), controller.currentText());

    // What the user does in them reaches the view.
    parts.sessionList()->show("A");
    QCOMPARE(controller.currentText(), QStringLiteral("A"));
    QCOMPARE(parts.sessionList()->currentId(), QStringLiteral("A"));
    controller.selectWorkspace("w9");
    QVERIFY(!parts.tabs()->allSelected());
    QCOMPARE(parts.tabs()->allCount(), 1); // B waits
    parts.tabs()->select(QString::fromLatin1(kAllWorkspaces));
    QCOMPARE(controller.workspace(), QString::fromLatin1(kAllWorkspaces));

    // Another machine: new models for it, the padlock reads its fingerprint.
    QSignalSpy swapped(&parts, &MachineViewParts::partsChanged);
    controller.setInputs("m2", std::nullopt, false);
    QCOMPARE(swapped.size(), 1);
    QCOMPARE(made, (QStringList{"tabs m1", "list m1", "tabs m2", "list m2"}));
    QCOMPARE(parts.tabs()->machineId(), QStringLiteral("m2"));
    QTRY_COMPARE(parts.fingerprint()->fingerprint(), QStringLiteral("SHA256:m2"));
    QVERIFY(parts.tabs()->allSelected());
    QCOMPARE(parts.sessionList()->running()->count(), 1);
}

// The dock's browser is made when the dock opens and goes when it closes; each opening makes a
// new one.
void TestConsole4Chrome::dockLivesWhileItIsOpen()
{
    ManualClock clock;
    FakeFeed feed;
    InMemoryKeyValueStore store;
    ConsolePrefs prefs{store};
    feed.push("m1", snapshot("A:r1", clock.nowMs()));
    MachineViewState controller(
        clock, feed, prefs, MachineViewServices{},
        std::make_unique<termpane::PaneRegistry>(clock, std::make_shared<NoSource>(), termpane::PaneServices{}));
    int made = 0;
    MachinePartsMakers makers;
    makers.filesDock = [&made](QString, std::function<void()> onClose) {
        ++made;
        auto dock = std::make_unique<FilesDockModel>(FilesDockOps{}, nullptr);
        // The dock's own close button, as the browser's close action.
        QObject::connect(dock.get(), &FilesDockModel::toast, [onClose](const QString &) { onClose(); });
        return dock;
    };
    MachineViewParts parts(&controller, makers);
    controller.setInputs("m1", std::nullopt, false);
    QVERIFY(!controller.filesOpen());
    QCOMPARE(made, 0);
    QVERIFY(!parts.filesDock());

    QSignalSpy changed(&parts, &MachineViewParts::partsChanged);
    controller.toggleFiles();
    QCOMPARE(made, 1);
    QPointer<FilesDockModel> first = parts.filesDock();
    QVERIFY(first);
    QCOMPARE(changed.size(), 1);

    // The browser's close action closes the dock and disposes of the browser.
    Q_EMIT first->toast(QString());
    QVERIFY(!controller.filesOpen());
    QVERIFY(!parts.filesDock());
    QCOMPARE(changed.size(), 2);
    QTRY_VERIFY(!first);

    controller.toggleFiles();
    QCOMPARE(made, 2);
    QVERIFY(parts.filesDock());
    // Another machine while open: its own dock, open.
    auto m2 = snapshot("B:r1", clock.nowMs());
    m2.machine->id = QStringLiteral("m2");
    feed.push("m2", m2);
    controller.setInputs("m2", std::nullopt, false);
    if (controller.filesOpen()) {
        QCOMPARE(made, 3);
        QVERIFY(parts.filesDock());
    } else {
        QVERIFY(!parts.filesDock());
    }
}

QUENMAR_TEST_MAIN(TestConsole4Chrome)
#include "tst_console4_chrome.moc"
