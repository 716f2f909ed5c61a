// The rules behind the session views: the actions a session's sheet offers, rename trimming,
// the row's crash line, preview and age; workspace colours; the launch presets and the
// directory tail of the new-session sheet; the jump sheet's order, filter and cursor; and what
// the vitals strip and its sheets say.

#include "common/test_main.h"
#include "core/wire/strict_json.h"
#include "ui/logic/jump_targets.h"
#include "ui/logic/launch_presets.h"
#include "ui/logic/session_actions.h"
#include "ui/logic/vitals_text.h"
#include "ui/logic/workspace_color.h"

#include <QTest>

using namespace quenmar;

Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(quenmar::VitalsTone)

namespace {

constexpr int64_t kNow = 1'700'000'000'000;

SessionViewPtr session(const QString &id, SessionStatus status, int64_t seq, const QString &name = QString(),
                       const QString &cmd = QStringLiteral("claude"), std::optional<int64_t> exitCode = std::nullopt,
                       std::optional<SessionLast> last = std::nullopt)
{
    return std::make_shared<const SessionView>(id, cmd, name, seq, status, QStringLiteral("claude"), std::nullopt,
                                               exitCode, last);
}

QString rowsText(const QList<SessionActionRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out.append(r.label + QLatin1Char('/') + r.icon + (r.danger ? QStringLiteral("!") : QString()));
    return out.join(QStringLiteral(" | "));
}

QString titles(const QList<JumpTarget> &targets)
{
    QStringList out;
    for (const auto &t : targets)
        out.append(t.title);
    return out.join(QLatin1Char(' '));
}

MachineVitals reading(std::initializer_list<const char *> messages)
{
    MachineVitals v;
    for (const char *m : messages)
        v = v.apply(wire::parseObject(QByteArray(m)));
    return v;
}

QString partsText(const VitalsFact &fact)
{
    QStringList out;
    for (const auto &p : fact.parts)
        out.append(p.text);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestSessionViewRules final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actionsOffered_data();
    void actionsOffered();
    void rename_data();
    void rename();
    void rowTexts_data();
    void rowTexts();
    void workspaceColors_data();
    void workspaceColors();
    void presets_data();
    void presets();
    void tail_data();
    void tail();
    void jumpOrder();
    void jumpFilters_data();
    void jumpFilters();
    void jumpLimitAfterExtras();
    void jumpCursor();
    void vitalsStrip_data();
    void vitalsStrip();
    void vitalsTones_data();
    void vitalsTones();
    void vitalsSheets();
};

void TestSessionViewRules::actionsOffered_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("find");
    QTest::addColumn<bool>("pin");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("mutesLoaded");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("workspaces");
    QTest::addColumn<QString>("rows");
    const QString tail = QStringLiteral("Rename/pencil | Stop session/stop-circle!");
    QTest::newRow("live, nothing loaded") << false << false << false << false << false << false << false << tail;
    QTest::newRow("live, unpinned, unmuted, workspaces")
        << false << false << true << false << true << false << true
        << QStringLiteral("Pin to the top/pin | Mute notifications/bell-off | Move to workspace/folder | ") + tail;
    QTest::newRow("live, pinned, muted") << false << false << true << true << true << true << false
                                         << QStringLiteral("Unpin/pin-filled | Unmute/bell | ") + tail;
    QTest::newRow("live, mutes loading: no mute row")
        << false << false << true << false << false << false << true
        << QStringLiteral("Pin to the top/pin | Move to workspace/folder | ") + tail;
    QTest::newRow("live with find") << false << true << false << false << true << false << false
                                    << QStringLiteral("Find in scrollback/search | Mute notifications/bell-off | ")
            + tail;
    QTest::newRow("finished: removal only")
        << true << false << true << true << true << true << true << QStringLiteral("Remove from list/close");
    QTest::newRow("finished with find") << true << true << false << false << true << false << true
                                        << QStringLiteral("Find in scrollback/search | Remove from list/close");
}

void TestSessionViewRules::actionsOffered()
{
    QFETCH(bool, finished);
    QFETCH(bool, find);
    QFETCH(bool, pin);
    QFETCH(bool, pinned);
    QFETCH(bool, mutesLoaded);
    QFETCH(bool, muted);
    QFETCH(bool, workspaces);
    QFETCH(QString, rows);
    const SessionActionsOffer offer{.canFind = find,
                                    .canDismiss = finished,
                                    .canPin = pin,
                                    .pinned = pinned,
                                    .canMute = mutesLoaded,
                                    .muted = muted,
                                    .canMove = workspaces};
    QCOMPARE(rowsText(sessionActionRows(offer)), rows);
}

void TestSessionViewRules::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("result");
    QTest::newRow("kept") << QStringLiteral("build") << std::optional<QString>(QStringLiteral("build"));
    QTest::newRow("trimmed") << QStringLiteral("  fix tests \t") << std::optional<QString>(QStringLiteral("fix tests"));
    QTest::newRow("inner blanks stay") << QStringLiteral(" a  b ") << std::optional<QString>(QStringLiteral("a  b"));
    QTest::newRow("empty") << QString() << std::optional<QString>();
    QTest::newRow("blanks only") << QStringLiteral(" \t\n ") << std::optional<QString>();
}

void TestSessionViewRules::rename()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, result);
    QCOMPARE(renamedTo(typed), result);
}

void TestSessionViewRules::rowTexts_data()
{
    QTest::addColumn<SessionViewPtr>("view");
    QTest::addColumn<QString>("crash");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("age");
    const SessionLast agentLine{false, QStringLiteral("**Done**, tests pass"), kNow - 180'000, 4};
    QTest::newRow("crashed, code 2") << session("s-a", SessionStatus::crashed, 1, {}, "x", 2)
                                     << QStringLiteral("crashed, code 2") << QString() << QString();
    QTest::newRow("crashed, code -9") << session("s-a", SessionStatus::crashed, 1, {}, "x", -9)
                                      << QStringLiteral("crashed, code -9") << QString() << QString();
    QTest::newRow("crashed, code 0") << session("s-a", SessionStatus::crashed, 1, {}, "x", 0) << QString() << QString()
                                     << QString();
    QTest::newRow("crashed, no code") << session("s-a", SessionStatus::crashed, 1) << QString() << QString()
                                      << QString();
    QTest::newRow("done with code 3") << session("s-a", SessionStatus::done, 1, {}, "x", 3) << QString() << QString()
                                      << QString();
    QTest::newRow("last line") << session("s-a", SessionStatus::running, 1, {}, "x", {}, agentLine) << QString()
                               << QStringLiteral("Done, tests pass") << QStringLiteral("3m");
    QTest::newRow("last line without time")
        << session("s-a", SessionStatus::running, 1, {}, "x", {}, SessionLast{true, "hi", 0, 1}) << QString()
        << QStringLiteral("hi") << QString();
    QTest::newRow("empty preview") << session("s-a", SessionStatus::running, 1, {}, "x", {},
                                              SessionLast{true, "  ", kNow, 1})
                                   << QString() << QString() << QStringLiteral("just now");
}

void TestSessionViewRules::rowTexts()
{
    QFETCH(SessionViewPtr, view);
    QFETCH(QString, crash);
    QFETCH(QString, preview);
    QFETCH(QString, age);
    QCOMPARE(crashLine(*view), crash);
    QCOMPARE(lastLinePreview(*view), preview);
    QCOMPARE(lastLineAge(*view, kNow), age);
}

void TestSessionViewRules::workspaceColors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("colour");
    const uint fallback = 0x80123456;
    QTest::newRow("#F2545B") << QStringLiteral("#F2545B") << 0xFFF2545Bu;
    QTest::newRow("no hash") << QStringLiteral("F2545B") << 0xFFF2545Bu;
    QTest::newRow("lower case") << QStringLiteral("#f2545b") << 0xFFF2545Bu;
    QTest::newRow("black") << QStringLiteral("#000000") << 0xFF000000u;
    QTest::newRow("plus sign counts among six") << QStringLiteral("+F2545") << 0xFF0F2545u;
    QTest::newRow("minus sign, two's complement") << QStringLiteral("-00001") << 0xFFFFFFFFu;
    QTest::newRow("three digits") << QStringLiteral("#ABC") << fallback;
    QTest::newRow("with alpha") << QStringLiteral("#F2545B80") << fallback;
    QTest::newRow("empty") << QString() << fallback;
    QTest::newRow("hash only") << QStringLiteral("#") << fallback;
    QTest::newRow("two hashes") << QStringLiteral("##F2545B") << fallback;
    QTest::newRow("word") << QStringLiteral("ocean!") << fallback;
    QTest::newRow("sign alone is no number") << QStringLiteral("+") << fallback;
    QTest::newRow("inner sign") << QStringLiteral("F2-45B") << fallback;
    QTest::newRow("blank inside") << QStringLiteral("F2 45B") << fallback;
}

void TestSessionViewRules::workspaceColors()
{
    QFETCH(QString, text);
    QFETCH(uint, colour);
    QCOMPARE(workspaceColor(text, 0x80123456), uint32_t(colour));
}

void TestSessionViewRules::presets_data()
{
    QTest::addColumn<std::optional<QStringList>>("agents");
    QTest::addColumn<QString>("presets");
    const QString all =
        QStringLiteral("claude=claude | claude \u00b7 skip permissions=claude --dangerously-skip-permissions"
                       " | codex=codex | shell=");
    QTest::newRow("unknown") << std::optional<QStringList>() << all;
    QTest::newRow("none installed") << std::optional<QStringList>(QStringList{}) << QStringLiteral("shell=");
    QTest::newRow("codex only") << std::optional<QStringList>(QStringList{"codex"})
                                << QStringLiteral("codex=codex | shell=");
    QTest::newRow("both, codex listed first") << std::optional<QStringList>(QStringList{"codex", "claude"}) << all;
    QTest::newRow("unknown agent ignored")
        << std::optional<QStringList>(QStringList{"aider"}) << QStringLiteral("shell=");
}

void TestSessionViewRules::presets()
{
    QFETCH(std::optional<QStringList>, agents);
    QFETCH(QString, presets);
    QStringList out;
    for (const auto &p : launchPresets(agents))
        out.append(p.label + QLatin1Char('=') + p.command);
    QCOMPARE(out.join(QStringLiteral(" | ")), presets);
}

void TestSessionViewRules::tail_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("shown");
    const QString thirty = QStringLiteral("/home/ada/src/quenmar/tests/ab");
    QCOMPARE(thirty.size(), 30);
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("30 unchanged") << thirty << thirty;
    QTest::newRow("31 cut") << QStringLiteral("x") + thirty << QStringLiteral("\u2026") + thirty.mid(1);
    const QString forty = QStringLiteral("/srv/projects/0123456789/abcdefghij/klmn");
    QCOMPARE(forty.size(), 40);
    QTest::newRow("40 cut") << forty << QStringLiteral("\u2026") + forty.right(29);
    // U+1F600 is two UTF-16 units: 30 code points in 31 units stay whole.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString emoji30 = smile + QString(29, QLatin1Char('a'));
    QTest::newRow("emoji, 30 code points") << emoji30 << emoji30;
    // The emoji is the 29th character from the end: kept whole.
    const QString emojiAtCut = QString(5, QLatin1Char('b')) + smile + QString(28, QLatin1Char('a'));
    QTest::newRow("emoji at the cut, kept")
        << emojiAtCut << QStringLiteral("\u2026") + smile + QString(28, QLatin1Char('a'));
    // The emoji is the 30th from the end: dropped whole, no lone low surrogate.
    const QString emojiBeyond = QString(5, QLatin1Char('b')) + smile + QString(29, QLatin1Char('a'));
    QTest::newRow("emoji just beyond the cut, dropped")
        << emojiBeyond << QStringLiteral("\u2026") + QString(29, QLatin1Char('a'));
}

void TestSessionViewRules::tail()
{
    QFETCH(QString, directory);
    QFETCH(QString, shown);
    const QString got = launchTail(directory);
    QCOMPARE(got, shown);
    QVERIFY(!got.isEmpty() ? !got.at(qMin<qsizetype>(1, got.size() - 1)).isLowSurrogate() || got.at(0).isHighSurrogate()
                           : true);
}

void TestSessionViewRules::jumpOrder()
{
    FleetState fleet;
    fleet.machines = fetchedMachines({Machine{"m1", "Studio", 0, {}}, Machine{"m2", "", 0, {}}});
    SessionMap m1;
    m1.put(session("s-run1", SessionStatus::running, 5, "build"));
    m1.put(session("s-wait", SessionStatus::waiting, 1, "review"));
    m1.put(session("s-done", SessionStatus::done, 9, "", "make"));
    SessionMap m2;
    m2.put(session("s-crsh", SessionStatus::crashed, 3, "\u2733 deploy", "claude"));
    m2.put(session("s-run2", SessionStatus::running, 7, "", ""));
    fleet.sessions = {{"m1", m1}, {"m2", m2}};
    WorkspaceDoc doc;
    doc.workspaces = {Workspace{"ws-1", "Ops", "#F2545B", 0}};
    doc.members = {{"s-crsh", "ws-1"}};
    fleet.workspaces = {{"m2", doc}};

    const auto targets = jumpTargets(fleet);
    // Waiting, then crashed, then running by sequence, then done, then the machines.
    QCOMPARE(titles(targets), QStringLiteral("review deploy s-run2 build make Studio m2"));
    QCOMPARE(targets[1].subtitle, QStringLiteral("m2 \u00b7 Ops \u00b7 claude"));
    QCOMPARE(targets[1].route, QStringLiteral("/terminal/m2/s-crsh"));
    QCOMPARE(targets[1].machineId, std::optional<QString>(QStringLiteral("m2")));
    QVERIFY(targets[1].view);
    QCOMPARE(targets[0].subtitle, QStringLiteral("Studio \u00b7 claude"));
    QCOMPARE(targets[4].subtitle, QStringLiteral("Studio")); // no name: the command is the title
    QCOMPARE(targets[5].subtitle, QStringLiteral("machine"));
    QCOMPARE(targets[5].route, QStringLiteral("/machine/m1"));
    QVERIFY(!targets[5].view);
    QCOMPARE(targets[6].title, QStringLiteral("m2"));
}

void TestSessionViewRules::jumpFilters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QString() << QStringLiteral("alpha beta gamma Studio");
    QTest::newRow("blanks only") << QStringLiteral("   \t ") << QStringLiteral("alpha beta gamma Studio");
    QTest::newRow("one word in a subtitle") << QStringLiteral("ops") << QStringLiteral("beta");
    QTest::newRow("two words, two blanks, any order and case")
        << QStringLiteral("STUDIO  al") << QStringLiteral("alpha");
    QTest::newRow("words across title and subtitle") << QStringLiteral("gamma codex") << QStringLiteral("gamma");
    QTest::newRow("no match") << QStringLiteral("zebra") << QString();
    QTest::newRow("title and subtitle joined by a blank") << QStringLiteral("phastu") << QString();
}

void TestSessionViewRules::jumpFilters()
{
    QFETCH(QString, query);
    QFETCH(QString, shown);
    const QList<JumpTarget> targets{{"alpha", "Studio", "/a", nullptr, {}, "m1"},
                                    {"beta", "Studio \u00b7 Ops", "/b", nullptr, {}, "m1"},
                                    {"gamma", "Laptop \u00b7 codex", "/c", nullptr, {}, "m2"},
                                    {"Studio", "machine", "/machine/m1", nullptr, {}, "m1"}};
    QCOMPARE(titles(jumpFilter(targets, query)), shown);
    // The bounded form keeps the same order and stops at its limit; the prepared search agrees.
    QCOMPARE(titles(jumpFilter(targets, query, 1)), shown.section(QLatin1Char(' '), 0, 0));
    const JumpSearch search(targets);
    QCOMPARE(titles(search.filter(query)), shown);
    QCOMPARE(titles(search.filter(query, 1)), shown.section(QLatin1Char(' '), 0, 0));
}

void TestSessionViewRules::jumpLimitAfterExtras()
{
    FleetState fleet;
    fleet.machines = fetchedMachines({Machine{"m1", "Studio", 0, {}}});
    SessionMap map;
    for (int i = 0; i < 40; ++i)
        map.put(session(QStringLiteral("s-%1").arg(i, 4, 10, QLatin1Char('0')), SessionStatus::running, i,
                        QStringLiteral("job %1").arg(i)));
    fleet.sessions = {{"m1", map}};
    QList<JumpTarget> all = jumpTargets(fleet);
    all.append(JumpTarget{"Settings", "place", "/settings", nullptr, [] {}, std::nullopt});
    const auto shown = jumpFilter(all, QString(), kJumpShown);
    QCOMPARE(shown.size(), 30);
    QCOMPARE(shown.first().title, QStringLiteral("job 39"));
    for (const auto &t : shown)
        QVERIFY(t.view); // neither the machine nor the extra made it
    // The extras are filtered with the rest: a query that only they match lists them.
    const auto settings = jumpFilter(all, QStringLiteral("sett"), kJumpShown);
    QCOMPARE(titles(settings), QStringLiteral("Settings"));
    QVERIFY(bool(settings.first().action));
}

void TestSessionViewRules::jumpCursor()
{
    JumpCursor c;
    QCOMPARE(c.selected(3), 0);
    c.up(3); // up from the first: the last
    QCOMPARE(c.selected(3), 2);
    c.down(3); // down from the last: the first
    QCOMPARE(c.selected(3), 0);
    c.down(3);
    c.down(3);
    QCOMPARE(c.selected(3), 2);
    // Fewer rows shown (the fleet changed): the cursor is limited, and moves from there.
    QCOMPARE(c.selected(2), 1);
    c.down(2);
    QCOMPARE(c.selected(2), 0);
    // Nothing shown: nothing moves, selection 0.
    c.down(3);
    const int before = c.cursor();
    c.down(0);
    c.up(0);
    QCOMPARE(c.cursor(), before);
    QCOMPARE(c.selected(0), 0);
    c.reset();
    QCOMPARE(c.cursor(), 0);
}

void TestSessionViewRules::vitalsStrip_data()
{
    QTest::addColumn<MachineVitals>("vitals");
    QTest::addColumn<std::optional<QString>>("build");
    QTest::addColumn<QString>("facts");
    const std::optional<QString> current(QStringLiteral("1.4.0"));
    const std::optional<QString> old(QStringLiteral("1.3.9"));
    QTest::newRow("up to date, no vitals") << MachineVitals() << current << QString();
    QTest::newRow("agents only, up to date")
        << reading({R"({"t":"agents","agents":["claude"]})"}) << current << QString();
    QTest::newRow("behind, no vitals") << MachineVitals() << old << QStringLiteral("vitals-update: Update available");
    QTest::newRow("unknown build is not behind") << MachineVitals() << std::optional<QString>() << QString();
    // Resets at 1700000900 s: 15 minutes after now.
    QTest::newRow("both agents and load") << reading(
        {R"({"t":"limits","limits":{"agent":"codex","at":1699999990000,"seven_day":{"used":40}}})",
         R"({"t":"limits","limits":{"agent":"claude","at":1699999990000,"five_hour":{"used":10.4,"resets_at":1700000900},"seven_day":{"used":70}}})",
         R"({"t":"stats","cpu":89.6,"mem_used":8589934592,"mem_total":17179869184})"})
                                          << old
                                          << QStringLiteral(
                                                 "vitals-update: Update available / vitals-claude: Claude Code 90% "
                                                 "left \u00b7 7 days 30% left / "
                                                 "vitals-codex: Codex 60% left / vitals-sys: CPU 90% Memory 50%");
    QTest::newRow("window reset since the reading") << reading(
        {R"({"t":"limits","limits":{"agent":"claude","at":1699990000000,"five_hour":{"used":90,"resets_at":1699999000}}})"})
                                                    << current
                                                    << QStringLiteral("vitals-claude: Claude Code \u2014 left");
}

void TestSessionViewRules::vitalsStrip()
{
    QFETCH(MachineVitals, vitals);
    QFETCH(std::optional<QString>, build);
    QFETCH(QString, facts);
    QStringList out;
    for (const auto &f : vitalsFacts(vitals, build, QStringLiteral("1.4.0"), kNow))
        out.append(f.key + QStringLiteral(": ") + partsText(f));
    QCOMPARE(out.join(QStringLiteral(" / ")), facts);
}

void TestSessionViewRules::vitalsTones_data()
{
    QTest::addColumn<double>("used");
    QTest::addColumn<int64_t>("ageMs");
    QTest::addColumn<QString>("value");
    QTest::addColumn<VitalsTone>("tone");
    QTest::newRow("9 left: danger") << 91.0 << int64_t(0) << QStringLiteral("9%") << VitalsTone::dangerText;
    QTest::newRow("9 left and stale: still danger")
        << 91.0 << int64_t(3'600'000) << QStringLiteral("9%") << VitalsTone::dangerText;
    QTest::newRow("10 left, fresh") << 90.0 << int64_t(0) << QStringLiteral("10%") << VitalsTone::fg;
    QTest::newRow("10 left, exactly 600000 ms old")
        << 90.0 << int64_t(600'000) << QStringLiteral("10%") << VitalsTone::fg;
    QTest::newRow("10 left, 600001 ms old") << 90.0 << int64_t(600'001) << QStringLiteral("10%") << VitalsTone::fgFaint;
    QTest::newRow("9.4 left rounds to 9") << 90.6 << int64_t(0) << QStringLiteral("9%") << VitalsTone::dangerText;
}

void TestSessionViewRules::vitalsTones()
{
    QFETCH(double, used);
    QFETCH(int64_t, ageMs);
    QFETCH(QString, value);
    QFETCH(VitalsTone, tone);
    const auto v =
        reading({QStringLiteral(R"({"t":"limits","limits":{"agent":"claude","at":%1,"seven_day":{"used":%2}}})")
                     .arg(kNow - ageMs)
                     .arg(used)
                     .toUtf8()
                     .constData()});
    const auto facts = vitalsFacts(v, std::nullopt, std::nullopt, kNow);
    QCOMPARE(facts.size(), 1);
    const VitalsPart &part = facts[0].parts[1];
    QCOMPARE(part.text, value);
    QCOMPARE(part.tone, tone);
    QVERIFY(part.value);
    QCOMPARE(facts[0].parts[0].tone, VitalsTone::fgSoft);
    // The load uses its rounded value: 89.6 is 90 and alarming, 89.4 is not.
    const auto hot = vitalsFacts(reading({R"({"t":"stats","cpu":89.6,"mem_used":1,"mem_total":10})"}), {}, {}, kNow);
    QCOMPARE(hot[0].parts[1], (VitalsPart{"90%", VitalsTone::dangerText, true}));
    QCOMPARE(hot[0].parts[3], (VitalsPart{"10%", VitalsTone::fg, true}));
    const auto warm = vitalsFacts(reading({R"({"t":"stats","cpu":89.4,"mem_used":9,"mem_total":10})"}), {}, {}, kNow);
    QCOMPARE(warm[0].parts[1], (VitalsPart{"89%", VitalsTone::fg, true}));
    QCOMPARE(warm[0].parts[3], (VitalsPart{"90%", VitalsTone::dangerText, true}));
}

void TestSessionViewRules::vitalsSheets()
{
    const auto v = reading(
        {R"({"t":"limits","limits":{"agent":"claude","at":1699999880000,"five_hour":{"used":25,"resets_at":1700005400,"window_minutes":300},"seven_day":{"used":50}}})",
         R"({"t":"limits","limits":{"agent":"codex","at":1699990000000,"five_hour":{"used":25,"resets_at":1699999000}}})",
         R"({"t":"stats","cpu":12.2,"mem_used":6442450944,"mem_total":17179869184})"});
    const AgentLimits claude = v.limits().value("claude");
    QCOMPARE(limitsTitle(claude), QStringLiteral("Claude Code budget"));
    const QList<VitalsLine> claudeLines{{"Per 5 hours", "75% left", "resets in 1h 30m"},
                                        {"Per 7 days", "50% left", ""}};
    QCOMPARE(limitsLines(claude, kNow), claudeLines);
    QCOMPARE(limitsNote(claude, kNow), QStringLiteral("Read on the machine 2m ago."));

    const AgentLimits codex = v.limits().value("codex");
    QCOMPARE(limitsTitle(codex), QStringLiteral("Codex budget"));
    // Rolled over: no "resets in" column.
    QCOMPARE(limitsLines(codex, kNow), (QList<VitalsLine>{{"Per 5 hours", "rolled over", ""}}));
    QCOMPARE(limitsNote(codex, kNow),
             QStringLiteral("Read on the machine 2h ago \u2014 it updates when the agent next runs."));

    QCOMPARE(sysLines(*v.stats()),
             (QList<VitalsLine>{{"CPU", "12% busy", ""}, {"Memory", "38% used", "6.0 of 16.0 GB"}}));
    QCOMPARE(updateSentence("1.3.9", "1.4.0"),
             QStringLiteral("This machine runs quenmard 1.3.9; 1.4.0 is out. Run this on the machine:"));
}

QUENMAR_TEST_GUILESS_MAIN(TestSessionViewRules)
#include "tst_session_view_rules.moc"
