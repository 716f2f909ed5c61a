// "Needs you" notices: the 600 ms wait, one notice per waiting spell, mutes, machines kept
// apart, the notice's text; and the mute store's faults.
#include "common/test_main.h"
#include "core/account/mute_store.h"
#include "core/account/waiting_watcher.h"
#include "core/agent/ask_reply.h"
#include "core/errors/errors.h"

#include "support/account_test_support.h"
#include "support/slow_store.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;
using namespace std::chrono_literals;

namespace {

class RecordingSink final : public NotificationSink
{
public:
    struct Shown
    {
        NeedsYou notice;
        int64_t at;
    };
    explicit RecordingSink(Clock &clock) : m_clock(clock) {}
    QList<Shown> shown;
    bool failing = false;

    QCoro::Task<> show(NeedsYou notice) override
    {
        shown.append({notice, m_clock.nowMs()});
        if (failing)
            throw Exception(QStringLiteral("the desktop refused it"));
        co_return;
    }

private:
    Clock &m_clock;
};

SessionViewPtr view(const QString &id, SessionStatus status, std::optional<Ask> ask = std::nullopt)
{
    return std::make_shared<SessionView>(id, QStringLiteral("claude"), QStringLiteral("fix ") + id, 1, status,
                                         std::nullopt, std::move(ask));
}

// "s1=w,s2=r" → s1 waiting, s2 running; "" → no sessions.
SessionMap sessions(const QString &spec)
{
    SessionMap map;
    for (const QString &item : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char('='));
        map.put(view(parts.at(0), parts.at(1) == QLatin1String("w") ? SessionStatus::waiting : SessionStatus::running));
    }
    return map;
}

} // namespace

class TestWaitingWatcher final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notices_data();
    void notices();
    void noticeText();
    void failingSinkLosesTheNotice();
    void disposeCancels();
    void muteStoreLoad_data();
    void muteStoreLoad();
    void muteStoreFailedWriteRestores();
    void muteStoreRunsOneAtATime();
};

void TestWaitingWatcher::notices_data()
{
    // Steps: "A:s1=w,s2=r" a snapshot of machine A, "+N" N ms pass, "mute A|s1" / "unmute A|s1".
    // Expected: "<machine>|<session>@<ms since the start>" per notice, in order.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a short wait gives none") << QStringList{"A:s1=w", "+500", "A:s1=r", "+1000"} << QStringList{};
    QTest::newRow("ten snapshots, one notice")
        << QStringList{"A:s1=w", "+50", "A:s1=w", "+50", "A:s1=w", "+50", "A:s1=w", "+50", "A:s1=w", "+50",
                       "A:s1=w", "+50", "A:s1=w", "+50", "A:s1=w", "+50", "A:s1=w", "+50", "A:s1=w", "+2000"}
        << QStringList{"A|s1@600"};
    QTest::newRow("two spells, two notices")
        << QStringList{"A:s1=w", "+700", "A:s1=r", "+100", "A:s1=w", "+700"} << QStringList{"A|s1@600", "A|s1@1400"};
    QTest::newRow("gone from the map") << QStringList{"A:s1=w", "+300", "A:", "+1000"} << QStringList{};
    QTest::newRow("muted in the wait") << QStringList{"A:s1=w", "+300", "mute A|s1", "+1000"} << QStringList{};
    QTest::newRow("unmuted while still waiting")
        << QStringList{"A:s1=w", "+300", "mute A|s1", "+1000", "A:s1=w", "+100", "unmute A|s1", "A:s1=w", "+1000"}
        << QStringList{"A|s1@2000"};
    QTest::newRow("muted before it waits") << QStringList{"mute A|s1", "A:s1=w", "+1000"} << QStringList{};
    QTest::newRow("machines apart") << QStringList{"A:s1=w", "+100", "B:s1=w", "+100", "B:", "+1000"}
                                    << QStringList{"A|s1@600"};
    QTest::newRow("same session id on two machines")
        << QStringList{"A:s1=w", "B:s1=w", "+600"} << QStringList{"A|s1@600", "B|s1@600"};
    QTest::newRow("only the waiting ones") << QStringList{"A:s1=r,s2=w,s3=r", "+600"} << QStringList{"A|s2@600"};
}

void TestWaitingWatcher::notices()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    ManualClock clock;
    const int64_t start = clock.nowMs();
    RecordingSink sink(clock);
    QSet<QString> muted;
    WaitingWatcher watcher(
        sink, [&](const QString &m, const QString &s) { return muted.contains(m + QLatin1Char('|') + s); },
        [](const QString &) { return std::nullopt; }, clock);
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('+'))) {
            clock.advance(std::chrono::milliseconds(step.mid(1).toInt()));
        } else if (step.startsWith(QLatin1String("mute "))) {
            muted.insert(step.mid(5));
        } else if (step.startsWith(QLatin1String("unmute "))) {
            muted.remove(step.mid(7));
        } else {
            const qsizetype colon = step.indexOf(QLatin1Char(':'));
            watcher.onSnapshot(step.left(colon), sessions(step.mid(colon + 1)));
        }
    }
    QStringList got;
    for (const auto &s : sink.shown)
        got << s.notice.payload() + QStringLiteral("@%1").arg(s.at - start);
    QCOMPARE(got, expected);
}

void TestWaitingWatcher::noticeText()
{
    ManualClock clock;
    RecordingSink sink(clock);
    QHash<QString, QString> labels{{QStringLiteral("A"), QStringLiteral("desk")}, {QStringLiteral("B"), QString()}};
    WaitingWatcher watcher(
        sink, [](const QString &, const QString &) { return false; },
        [&](const QString &m) { return labels.contains(m) ? std::optional(labels.value(m)) : std::nullopt; }, clock);
    Ask ask;
    ask.kind = AskKind::input;
    ask.text = QStringLiteral("Which branch\nshould I use?");
    SessionMap a;
    a.put(view(QStringLiteral("s1"), SessionStatus::waiting, ask));
    watcher.onSnapshot(QStringLiteral("A"), a);
    watcher.onSnapshot(QStringLiteral("B"), sessions(QStringLiteral("s2=w")));
    watcher.onSnapshot(QStringLiteral("C"), sessions(QStringLiteral("s3=w")));
    clock.advance(600ms);
    QCOMPARE(sink.shown.size(), 3);
    const NeedsYou &first = sink.shown.at(0).notice;
    QCOMPARE(first.title(), QStringLiteral("desk \u00b7 fix s1 needs you"));
    QCOMPARE(first.question, std::optional(askLine(ask)));
    QCOMPARE(first.payload(), QStringLiteral("A|s1"));
    QCOMPARE(sink.shown.at(1).notice.title(), QStringLiteral("fix s2 needs you"));
    QCOMPARE(sink.shown.at(1).notice.question, std::nullopt);
    QCOMPARE(sink.shown.at(2).notice.machineLabel, std::nullopt);
    QCOMPARE(sink.shown.at(2).notice.title(), QStringLiteral("fix s3 needs you"));
}

void TestWaitingWatcher::failingSinkLosesTheNotice()
{
    ManualClock clock;
    RecordingSink sink(clock);
    sink.failing = true;
    WaitingWatcher watcher(sink, {}, {}, clock);
    watcher.onSnapshot(QStringLiteral("A"), sessions(QStringLiteral("s1=w")));
    clock.advance(600ms);
    QCOMPARE(sink.shown.size(), 1);
    // Still the same spell: no second try.
    watcher.onSnapshot(QStringLiteral("A"), sessions(QStringLiteral("s1=w")));
    clock.advance(1s);
    QCOMPARE(sink.shown.size(), 1);
    QCOMPARE(watcher.announced(), QSet<QString>{QStringLiteral("A|s1")});
}

void TestWaitingWatcher::disposeCancels()
{
    ManualClock clock;
    RecordingSink sink(clock);
    {
        WaitingWatcher watcher(sink, {}, {}, clock);
        watcher.onSnapshot(QStringLiteral("A"), sessions(QStringLiteral("s1=w")));
        watcher.dispose();
        clock.advance(1s);
        QCOMPARE(sink.shown.size(), 0);
        watcher.onSnapshot(QStringLiteral("B"), sessions(QStringLiteral("s1=w")));
        QCOMPARE(clock.activeTimers(), 1);
    }
    // Destroying the watcher cancels too.
    QCOMPARE(clock.activeTimers(), 0);
    clock.advance(1s);
    QCOMPARE(sink.shown.size(), 0);
}

void TestWaitingWatcher::muteStoreLoad_data()
{
    QTest::addColumn<QString>("stored"); // "<absent>" for none
    QTest::addColumn<QStringList>("muted");
    QTest::newRow("absent") << "<absent>" << QStringList{};
    QTest::newRow("a list") << R"(["A|s1","B|s2"])" << QStringList{"A|s1", "B|s2"};
    QTest::newRow("repeats once") << R"(["A|s1","A|s1"])" << QStringList{"A|s1"};
    QTest::newRow("an object") << R"({"A|s1":true})" << QStringList{};
    QTest::newRow("a list with a number") << R"(["A|s1",2])" << QStringList{};
    QTest::newRow("not JSON") << "A|s1" << QStringList{};
    QTest::newRow("a text") << R"("A|s1")" << QStringList{};
}

void TestWaitingWatcher::muteStoreLoad()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, muted);
    InMemoryKeyValueStore store;
    MuteStore mutes(store);
    awaitTask(mutes.set(QStringLiteral("Z"), QStringLiteral("z"), true));
    if (stored == QLatin1String("<absent>"))
        awaitTask(store.remove(MuteStore::kKey));
    else
        awaitTask(store.write(MuteStore::kKey, stored));
    // Loading replaces what memory held.
    QCOMPARE(outcomeText(mutes.load()), QStringLiteral("ok"));
    QCOMPARE(mutes.muted(), muted);
    for (const QString &id : muted) {
        const QStringList parts = id.split(QLatin1Char('|'));
        QVERIFY(mutes.isMuted(parts.at(0), parts.at(1)));
    }
    QVERIFY(!mutes.isMuted(QStringLiteral("Z"), QStringLiteral("z")));

    // A failing read reaches the caller and changes nothing.
    awaitTask(mutes.set(QStringLiteral("Y"), QStringLiteral("y"), true));
    store.setFailing(InMemoryKeyValueStore::Read);
    QVERIFY(outcomeText(mutes.load()) != QLatin1String("ok"));
    QVERIFY(mutes.isMuted(QStringLiteral("Y"), QStringLiteral("y")));
}

void TestWaitingWatcher::muteStoreFailedWriteRestores()
{
    InMemoryKeyValueStore store;
    MuteStore mutes(store);
    awaitTask(mutes.set(QStringLiteral("A"), QStringLiteral("s1"), true));
    awaitTask(mutes.set(QStringLiteral("A"), QStringLiteral("s2"), true));
    QCOMPARE(store.contents().value(MuteStore::kKey), QStringLiteral(R"(["A|s1","A|s2"])"));
    store.setFailing(InMemoryKeyValueStore::Write);
    QVERIFY(outcomeText(mutes.set(QStringLiteral("A"), QStringLiteral("s1"), false)) != QLatin1String("ok"));
    QVERIFY(mutes.isMuted(QStringLiteral("A"), QStringLiteral("s1")));
    QVERIFY(outcomeText(mutes.set(QStringLiteral("B"), QStringLiteral("s3"), true)) != QLatin1String("ok"));
    QVERIFY(!mutes.isMuted(QStringLiteral("B"), QStringLiteral("s3")));
    QCOMPARE(mutes.muted(), (QStringList{"A|s1", "A|s2"}));
    store.setFailing(false);
    awaitTask(mutes.set(QStringLiteral("A"), QStringLiteral("s1"), false));
    QCOMPARE(store.contents().value(MuteStore::kKey), QStringLiteral(R"(["A|s2"])"));
}

void TestWaitingWatcher::muteStoreRunsOneAtATime()
{
    // With a store that takes a turn of the event loop per operation, a load started while a
    // set is writing must not put the old list back over the new mute.
    SlowStore store;
    MuteStore mutes(store);
    QCoro::Task<> set = mutes.set(QStringLiteral("A"), QStringLiteral("s1"), true);
    QCoro::Task<> load = mutes.load();
    QCoro::Task<> other = mutes.set(QStringLiteral("A"), QStringLiteral("s2"), true);
    awaitTask(std::move(set));
    awaitTask(std::move(load));
    awaitTask(std::move(other));
    QCOMPARE(mutes.muted(), (QStringList{"A|s1", "A|s2"}));
    QCOMPARE(store.inner().contents().value(MuteStore::kKey), QStringLiteral(R"(["A|s1","A|s2"])"));
}

QUENMAR_TEST_GUILESS_MAIN(TestWaitingWatcher)
#include "tst_waiting_watcher.moc"
