// Launch history: newest first, repeats move to the front, four kept per machine, other
// machines untouched, lenient reads, and no history lost to a store that failed to read.
#include "common/test_main.h"
#include "core/account/launch_history.h"

#include "support/account_test_support.h"
#include "support/slow_store.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;

namespace {

QStringList shown(const QList<Launch> &launches)
{
    QStringList out;
    for (const Launch &l : launches)
        out << l.cmd + QLatin1Char('@') + l.cwd;
    return out;
}

// "cmd@cwd" → a launch.
Launch launch(const QString &spec)
{
    const qsizetype at = spec.indexOf(QLatin1Char('@'));
    return {spec.left(at), spec.mid(at + 1)};
}

} // namespace

class TestLaunchHistory final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void remember_data();
    void remember();
    void storedForm();
    void failingStore();
    void oneAtATime();
};

void TestLaunchHistory::remember_data()
{
    QTest::addColumn<QString>("stored");         // "<absent>" for none
    QTest::addColumn<QStringList>("remembered"); // on machine m1, in order
    QTest::addColumn<QStringList>("recent");     // of m1 afterwards
    QTest::addColumn<QStringList>("other");      // of m2 afterwards

    const QString m2 = QStringLiteral(R"({"m2":[{"cmd":"vim","cwd":"/etc"}]})");
    QTest::newRow("nothing yet") << "<absent>" << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("a repeat moves first") << "<absent>" << QStringList{"claude@~/a", "@", "claude@~/a"}
                                          << QStringList{"claude@~/a", "@"} << QStringList{};
    QTest::newRow("four kept") << "<absent>" << QStringList{"a@", "b@", "c@", "d@", "e@"}
                               << QStringList{"e@", "d@", "c@", "b@"} << QStringList{};
    QTest::newRow("one command, two folders") << "<absent>" << QStringList{"claude@/x", "claude@/y"}
                                              << QStringList{"claude@/y", "claude@/x"} << QStringList{};
    QTest::newRow("other machines untouched")
        << m2 << QStringList{"codex@/p"} << QStringList{"codex@/p"} << QStringList{"vim@/etc"};
    QTest::newRow("a stored list reads as none")
        << R"([{"cmd":"a","cwd":""}])" << QStringList{"b@"} << QStringList{"b@"} << QStringList{};
    QTest::newRow("text that is not JSON") << "launch" << QStringList{"b@"} << QStringList{"b@"} << QStringList{};
    QTest::newRow("bad items are skipped")
        << R"({"m1":[{"cmd":"a","cwd":null},"x",{"cmd":"b","cwd":"/b"},{"cmd":3,"cwd":""}],"m2":{"cmd":"x"},"m3":[]})"
        << QStringList{} << QStringList{"b@/b"} << QStringList{};
    QTest::newRow("bad items are dropped on the next write")
        << R"({"m1":[{"cmd":"a","cwd":null},{"cmd":"b","cwd":"/b"}]})" << QStringList{"c@"} << QStringList{"c@", "b@/b"}
        << QStringList{};
}

void TestLaunchHistory::remember()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, remembered);
    QFETCH(QStringList, recent);
    QFETCH(QStringList, other);
    InMemoryKeyValueStore store;
    if (stored != QLatin1String("<absent>"))
        awaitTask(store.write(LaunchHistory::kKey, stored));
    LaunchHistory history(store);
    for (const QString &spec : remembered) {
        const Launch l = launch(spec);
        awaitTask(history.remember(QStringLiteral("m1"), l.cmd, l.cwd));
    }
    QCOMPARE(shown(awaitTask(history.recent(QStringLiteral("m1")))), recent);
    QCOMPARE(shown(awaitTask(history.recent(QStringLiteral("m2")))), other);
}

void TestLaunchHistory::storedForm()
{
    InMemoryKeyValueStore store;
    LaunchHistory history(store);
    awaitTask(history.remember(QStringLiteral("m1"), QString(), QString()));
    awaitTask(history.remember(QStringLiteral("m1"), QStringLiteral("claude"), QStringLiteral("~/src")));
    QCOMPARE(store.contents().value(LaunchHistory::kKey),
             QStringLiteral(R"({"m1":[{"cmd":"claude","cwd":"~/src"},{"cmd":"","cwd":""}]})"));
}

void TestLaunchHistory::failingStore()
{
    InMemoryKeyValueStore store;
    LaunchHistory history(store);
    awaitTask(history.remember(QStringLiteral("m2"), QStringLiteral("vim"), QStringLiteral("/etc")));
    const QString before = store.contents().value(LaunchHistory::kKey);

    // A read that fails: recent answers none, and remember writes nothing rather than replace
    // every machine's history with this one launch.
    store.setFailing(InMemoryKeyValueStore::Read);
    QCOMPARE(awaitTask(history.recent(QStringLiteral("m2"))).size(), 0);
    QCOMPARE(outcomeText(history.remember(QStringLiteral("m1"), QStringLiteral("a"), QString())), QStringLiteral("ok"));
    store.setFailing(false);
    QCOMPARE(store.contents().value(LaunchHistory::kKey), before);

    // A write that fails loses only this launch, and nobody sees an error.
    store.setFailing(InMemoryKeyValueStore::Write);
    QCOMPARE(outcomeText(history.remember(QStringLiteral("m1"), QStringLiteral("b"), QString())), QStringLiteral("ok"));
    store.setFailing(false);
    QCOMPARE(shown(awaitTask(history.recent(QStringLiteral("m2")))), QStringList{"vim@/etc"});
    QCOMPARE(awaitTask(history.recent(QStringLiteral("m1"))).size(), 0);
}

void TestLaunchHistory::oneAtATime()
{
    // Two launches remembered without waiting, on a store that takes a turn per operation:
    // the second must read what the first wrote.
    SlowStore store;
    LaunchHistory history(store);
    QCoro::Task<> first = history.remember(QStringLiteral("m1"), QStringLiteral("a"), QString());
    QCoro::Task<> second = history.remember(QStringLiteral("m2"), QStringLiteral("b"), QString());
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    QCOMPARE(shown(awaitTask(history.recent(QStringLiteral("m1")))), QStringList{"a@"});
    QCOMPARE(shown(awaitTask(history.recent(QStringLiteral("m2")))), QStringList{"b@"});
}

QUENMAR_TEST_GUILESS_MAIN(TestLaunchHistory)
#include "tst_launch_history.moc"
