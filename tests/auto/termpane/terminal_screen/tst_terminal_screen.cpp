// The terminal screen's own state over a pane: the view it shows (chat or terminal) and the
// tabs, the header, the notices, the launch bar's agents and when the pane is attached (a
// table of sessions, lists, remembered choices and engine states); the tab choice; the session
// actions sheet's rows and what they run.

#include "common/test_main.h"
#include "core/account/app_lifecycle.h"
#include "core/appstate/app_providers.h"
#include "core/async/clock.h"
#include "core/state/container.h"
#include "core/termpane/terminal_pane_controller.h"
#include "support/fake_pane_link.h"
#include "ui/kit/qz_models.h"
#include "ui/panes/terminal_screen_model.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using quenmar::termpane::PaneConfig;
using quenmar::termpane::TerminalPaneController;
using quenmar::termpane::testing::FakeLink;

namespace {

using Mode = std::optional<SessionViewMode>;

SessionViewPtr session(SessionStatus status, const QString &hooks = QStringLiteral("claude"),
                       std::optional<int64_t> exit = std::nullopt)
{
    return std::make_shared<const SessionView>(QStringLiteral("s1"), QStringLiteral("claude"), QStringLiteral("api"), 1,
                                               status, hooks, std::nullopt, exit);
}

QString faceOf(const TerminalScreenFace &f)
{
    QStringList out{f.mode == SessionViewMode::chat ? QStringLiteral("chat") : QStringLiteral("terminal")};
    if (f.tabs)
        out << QStringLiteral("tabs");
    if (f.attachWanted)
        out << QStringLiteral("attach");
    if (f.red)
        out << QStringLiteral("red");
    return out.join(' ');
}

} // namespace

Q_DECLARE_METATYPE(Mode)

class TestTerminalScreen final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void face_data();
    void face();
    void launches_data();
    void launches();
    void tabsAndActions();
    void fontSize_data();
    void fontSize();
    void fontSizeText_data();
    void fontSizeText();
    void resumeClaimsTheSize();
};

void TestTerminalScreen::face_data()
{
    QTest::addColumn<SessionViewPtr>("view");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("chatSupported");
    QTest::addColumn<Mode>("remembered");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("endLine");

    const auto chat = Mode(SessionViewMode::chat);
    const auto term = Mode(SessionViewMode::terminal);
    const auto running = session(SessionStatus::running);
    QTest::newRow("before the list, a remembered chat: chat, nothing attached")
        << SessionViewPtr() << false << false << true << chat << "chat tabs"
        << "box"
        << "";
    QTest::newRow("before the list, nothing remembered: terminal, still detached")
        << SessionViewPtr() << false << false << true << Mode() << "terminal tabs"
        << "box"
        << "";
    QTest::newRow("listed, chat offered by the daemon") << running << true << false << true << Mode() << "chat tabs"
                                                        << "box  ·  working"
                                                        << "";
    QTest::newRow("listed, the terminal remembered")
        << running << true << false << true << term << "terminal tabs attach"
        << "box  ·  working"
        << "";
    QTest::newRow("listed, no chat logs on the daemon")
        << running << true << false << false << Mode() << "terminal tabs attach"
        << "box  ·  working"
        << "";
    QTest::newRow("a shell cannot chat, whatever was remembered")
        << session(SessionStatus::running, QStringLiteral("none")) << true << false << true << chat << "terminal attach"
        << "box  ·  shell"
        << "";
    QTest::newRow("waiting: red, the label alone")
        << session(SessionStatus::waiting) << true << false << true << term << "terminal tabs attach red"
        << "box"
        << "";
    QTest::newRow("done") << session(SessionStatus::done) << true << false << true << chat << "terminal attach"
                          << "box  ·  finished"
                          << "This session has ended. Nothing typed here reaches the machine.";
    QTest::newRow("crashed with a code")
        << session(SessionStatus::crashed, QStringLiteral("claude"), 137) << true << false << true << Mode()
        << "terminal attach"
        << "box  ·  crashed"
        << "This session exited with an error (code 137). Nothing typed here reaches the machine.";
    QTest::newRow("crashed with code 0")
        << session(SessionStatus::crashed, QStringLiteral("claude"), 0) << true << false << true << Mode()
        << "terminal attach"
        << "box  ·  crashed"
        << "This session exited with an error. Nothing typed here reaches the machine.";
    QTest::newRow("blocked: the terminal, no tabs, no end notice")
        << session(SessionStatus::done) << true << true << true << chat << "terminal attach"
        << "box  ·  finished"
        << "";
    QTest::newRow("not in the list: the id as title")
        << SessionViewPtr() << true << false << true << chat << "terminal attach"
        << "box"
        << "";
}

void TestTerminalScreen::face()
{
    QFETCH(SessionViewPtr, view);
    QFETCH(bool, listed);
    QFETCH(bool, blocked);
    QFETCH(bool, chatSupported);
    QFETCH(Mode, remembered);
    QFETCH(QString, face);
    QFETCH(QString, subtitle);
    QFETCH(QString, endLine);
    TerminalScreenInputs in;
    in.sessionId = QStringLiteral("s1");
    in.machineLabel = QStringLiteral("box");
    in.view = view;
    in.listed = listed;
    in.blocked = blocked;
    in.chatSupported = chatSupported;
    in.remembered = remembered;
    const TerminalScreenFace f = terminalScreenFace(in);
    QCOMPARE(faceOf(f), face);
    QCOMPARE(f.title, view ? QStringLiteral("api") : QStringLiteral("s1"));
    QCOMPARE(f.subtitle, subtitle);
    QCOMPARE(f.endLine, endLine);
    in.loading = true;
    QCOMPARE(terminalScreenFace(in).reconnecting,
             f.mode == SessionViewMode::chat
                 ? QStringLiteral("Reconnecting. This is the conversation as it was last read.")
                 : QStringLiteral("Reconnecting…"));
}

void TestTerminalScreen::launches_data()
{
    QTest::addColumn<QString>("hooks");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("altScreen");
    QTest::addColumn<QStringList>("launches");
    const QStringList agents{"claude", "codex"};
    QTest::newRow("a shell offers the agents") << "none" << false << false << agents;
    QTest::newRow("an agent session offers none") << "claude" << false << false << QStringList{};
    QTest::newRow("blocked: none") << "none" << true << false << QStringList{};
    QTest::newRow("a full-screen program: none") << "none" << false << true << QStringList{};
}

void TestTerminalScreen::launches()
{
    QFETCH(QString, hooks);
    QFETCH(bool, blocked);
    QFETCH(bool, altScreen);
    QFETCH(QStringList, launches);
    TerminalScreenInputs in;
    in.view = session(SessionStatus::running, hooks);
    in.listed = true;
    in.blocked = blocked;
    in.altScreen = altScreen;
    in.agents = {QStringLiteral("claude"), QStringLiteral("codex")};
    QCOMPARE(terminalScreenFace(in).launches, launches);
}

// Over a live pane: the list attaches the pane in the terminal view; the other tab closes the
// find bar and remembers the choice, the shown one does nothing; the actions sheet offers
// find only while attached, dismiss only for a finished session, and a stop closes the screen.
void TestTerminalScreen::tabsAndActions()
{
    ManualClock clock;
    TerminalPaneController pane(QStringLiteral("m"), QStringLiteral("s1"), PaneConfig::screen(), clock);
    auto link = std::make_shared<FakeLink>();
    QStringList log;
    TerminalScreenModel::Ops ops;
    ops.choose = [&](SessionViewMode mode) {
        log << (mode == SessionViewMode::chat ? "choose chat" : "choose terminal");
    };
    ops.stop = [&]() -> QCoro::Task<> {
        log << QStringLiteral("stop");
        co_return;
    };
    ops.dismiss = [&] { log << QStringLiteral("dismiss"); };
    TerminalScreenModel model(&pane, ops);
    QSignalSpy closes(&model, &TerminalScreenModel::closeRequested);
    QVERIFY(!model.actionsSheet()); // nothing wired
    pane.wire(link);

    TerminalScreenInputs in;
    in.sessionId = QStringLiteral("s1");
    in.view = session(SessionStatus::running);
    in.listed = true;
    in.chatSupported = true;
    in.remembered = SessionViewMode::terminal;
    model.setInputs(in);
    QTRY_VERIFY(pane.attached());
    pane.toggleSearch();
    QVERIFY(pane.searchOpen());
    model.chooseTab(1); // the shown view
    QCOMPARE(log, QStringList{});
    QVERIFY(pane.searchOpen());
    model.chooseTab(0);
    QCOMPARE(log, QStringList{"choose chat"});
    QVERIFY(!pane.searchOpen());

    const auto keys = [](SessionActionsSheetModel *sheet) {
        QStringList out;
        for (const QVariant &row : sheet->rows())
            out << row.value<QzMenuRow>().id;
        delete sheet;
        return out;
    };
    QVERIFY(keys(model.actionsSheet()).contains(QStringLiteral("find")));
    QVERIFY(!keys(model.actionsSheet()).contains(QStringLiteral("dismiss")));

    in.remembered = SessionViewMode::chat;
    model.setInputs(in);
    QVERIFY(model.chat());
    QTRY_VERIFY(!pane.attached());
    QVERIFY(!keys(model.actionsSheet()).contains(QStringLiteral("find")));

    in.remembered = SessionViewMode::terminal;
    model.setInputs(in);
    std::unique_ptr<SessionActionsSheetModel> running(model.actionsSheet());
    QCOMPARE(running->choose(QStringLiteral("stop")), QStringLiteral("stop")); // the confirmation first
    running->stop();
    QTRY_COMPARE(closes.count(), 1);
    QCOMPARE(log.last(), QStringLiteral("stop"));

    in.remembered = SessionViewMode::chat;
    in.view = session(SessionStatus::done);
    model.setInputs(in);
    QVERIFY(!model.chat()); // a finished session cannot chat
    std::unique_ptr<SessionActionsSheetModel> sheet(model.actionsSheet());
    QVERIFY(keys(model.actionsSheet()).contains(QStringLiteral("dismiss")));
    QCOMPARE(sheet->choose(QStringLiteral("dismiss")), QString());
    QCOMPARE(log.last(), QStringLiteral("dismiss"));
    QCOMPARE(closes.count(), 2);
}

void TestTerminalScreen::fontSize_data()
{
    QTest::addColumn<QString>("stored"); // "-" for nothing stored
    QTest::addColumn<double>("shown");
    QTest::newRow("nothing stored") << "-" << 13.0;
    QTest::newRow("a size") << "15.5" << 15.5;
    QTest::newRow("too large") << "40" << 22.0;
    QTest::newRow("too small") << "4" << 10.0;
    QTest::newRow("not a number") << "large" << 13.0;
    QTest::newRow("not finite") << "inf" << 13.0;
}

// "term:fontsize" as the screen reads it, and a pinch's end storing the clamped size.
void TestTerminalScreen::fontSize()
{
    QFETCH(QString, stored);
    QFETCH(double, shown);
    ManualClock clock;
    TerminalPaneController pane(QStringLiteral("m"), QStringLiteral("s1"), PaneConfig::screen(), clock);
    QStringList written;
    TerminalScreenModel::Ops ops;
    ops.storeFontSize = [&](const QString &size) { written << size; };
    TerminalScreenModel model(&pane, ops);
    model.setStoredFontSize(stored == u"-" ? std::nullopt : std::optional<QString>(stored));
    QCOMPARE(model.fontSize(), shown);
    model.storeFontSize(30);
    QCOMPARE(model.fontSize(), 22.0);
    model.storeFontSize(14.4375);
    QCOMPARE(model.fontSize(), 14.4375);
    QCOMPARE(written, (QStringList{"22.0", "14.4"}));
    // What was stored reads back as the size it names.
    model.setStoredFontSize(written.last());
    QCOMPARE(model.fontSize(), 14.4);
}

// A pinch's size as stored: exactly one digit after the point.
void TestTerminalScreen::fontSizeText_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 22.0 << "22.0";
    QTest::newRow("least") << 10.0 << "10.0";
    QTest::newRow("one digit") << 14.5 << "14.5";
    QTest::newRow("more digits") << 13.0625 << "13.1";
    QTest::newRow("pinch fraction") << 17.9384 << "17.9";
}
void TestTerminalScreen::fontSizeText()
{
    QFETCH(double, size);
    QTEST(TerminalScreenModel::fontSizeText(size), "text");
}

// Back in the foreground, the attached screen claims its size again (once per return); a
// detached one sends nothing.
void TestTerminalScreen::resumeClaimsTheSize()
{
    ManualClock clock;
    TerminalPaneController pane(QStringLiteral("m"), QStringLiteral("s1"), PaneConfig::screen(), clock);
    auto link = std::make_shared<FakeLink>();
    auto lifecycle = std::make_shared<AppLifecycle>(nullptr, nullptr);
    state::Container container({appstate::appLifecycleProvider.overrideWithValue(lifecycle)});
    TerminalScreenModel model(&pane, TerminalScreenModel::Ops{});
    model.followResumes(container);
    pane.wire(link);
    pane.sizing()->viewSized(90, 30);
    const auto focuses = [&] { return link->log.filter(QStringLiteral("focus ")); };

    lifecycle->onStateChanged(AppState::paused);
    lifecycle->onStateChanged(AppState::resumed);
    QCOMPARE(focuses(), QStringList{}); // not attached

    pane.setAttachWanted(true);
    QTRY_VERIFY(pane.attached());
    const int afterAttach = int(focuses().size());
    QCOMPARE(afterAttach, 1);                     // the claim after the attach
    lifecycle->onStateChanged(AppState::resumed); // still in the foreground: no return
    QCOMPARE(focuses().size(), afterAttach);
    lifecycle->onStateChanged(AppState::paused);
    lifecycle->onStateChanged(AppState::resumed);
    QCOMPARE(focuses(), (QStringList{"focus s1 90x30", "focus s1 90x30"}));
}

QUENMAR_TEST_MAIN(TestTerminalScreen)
#include "tst_terminal_screen.moc"
