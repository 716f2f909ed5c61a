#include "common/test_main.h"
#include "core/session/machine_vitals.h"
#include "core/wire/strict_json.h"

#include <QtTest>

using namespace quenmar;
using wire::Json;

namespace {

QString describeWindow(const std::optional<LimitWindow> &w)
{
    if (!w)
        return QStringLiteral("-");
    return QStringLiteral("%1/%2/%3")
        .arg(w->used)
        .arg(w->resetsAt)
        .arg(w->windowMinutes ? QString::number(*w->windowMinutes) : QStringLiteral("-"));
}

// limits as "agent@at five seven; ...", then stats, then agents.
QString describe(const MachineVitals &v)
{
    QStringList limits;
    for (const auto &l : v.limits())
        limits << QStringLiteral("%1@%2 %3 %4")
                      .arg(l.agent)
                      .arg(l.at)
                      .arg(describeWindow(l.fiveHour), describeWindow(l.sevenDay));
    const QString stats = v.stats()
        ? QStringLiteral("%1 %2/%3").arg(v.stats()->cpu).arg(v.stats()->memUsed).arg(v.stats()->memTotal)
        : QStringLiteral("-");
    return limits.join(u';') + " | " + stats + " | " + v.agents().join(u',');
}

MachineVitals base()
{
    return MachineVitals()
        .apply(wire::parseObject(
            R"({"t":"limits","limits":{"agent":"claude","at":1000,"five_hour":{"used":12.5,"resets_at":50,"window_minutes":300}}})"))
        .apply(wire::parseObject(R"({"t":"stats","cpu":3.5,"mem_used":100,"mem_total":400})"))
        .apply(wire::parseObject(R"({"t":"agents","agents":["claude"]})"));
}

const char *const BASE = "claude@1000 12.5/50/300 - | 3.5 100/400 | claude";

} // namespace

class TestMachineVitals final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apply_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected"); // "SAME" when the very same reading must come back

        auto row = [](const char *name, const char *msg, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(msg) << QString::fromUtf8(expected);
        };
        row("codex keeps claude",
            R"({"t":"limits","limits":{"agent":"codex","at":5,"seven_day":{"used":1,"resets_at":9.9}}})",
            "claude@1000 12.5/50/300 -;codex@5 - 1/9/- | 3.5 100/400 | claude");
        row("claude replaced",
            R"({"t":"limits","limits":{"agent":"other","at":2.7,"five_hour":{"used":50,"window_minutes":0}}})",
            "claude@2 50/0/- - | 3.5 100/400 | claude");
        row("no window ignored", R"({"t":"limits","limits":{"agent":"codex","at":5}})", "SAME");
        row("windows unreadable ignored",
            R"({"t":"limits","limits":{"agent":"codex","at":5,"five_hour":{"used":"x"}}})", "SAME");
        row("at missing ignored", R"({"t":"limits","limits":{"agent":"codex","five_hour":{"used":1}}})", "SAME");
        row("at beyond 64 bits ignored",
            R"({"t":"limits","limits":{"agent":"codex","at":1e300,"five_hour":{"used":1}}})", "SAME");
        row("limits not an object", R"({"t":"limits","limits":[1]})", "SAME");
        row("resets_at of wrong type is 0",
            R"({"t":"limits","limits":{"agent":"codex","at":1,"five_hour":{"used":2,"resets_at":"soon","window_minutes":-5}}})",
            "claude@1000 12.5/50/300 -;codex@1 2/0/- - | 3.5 100/400 | claude");
        row("stats replaced", R"({"t":"stats","cpu":99,"mem_used":1.9,"mem_total":2})",
            "claude@1000 12.5/50/300 - | 99 1/2 | claude");
        row("stats total 0 ignored", R"({"t":"stats","cpu":1,"mem_used":1,"mem_total":0})", "SAME");
        row("stats total below 1 ignored", R"({"t":"stats","cpu":1,"mem_used":0,"mem_total":0.5})", "SAME");
        row("stats cpu missing ignored", R"({"t":"stats","mem_used":1,"mem_total":2})", "SAME");
        row("stats memory beyond 64 bits ignored", R"({"t":"stats","cpu":1,"mem_used":1e40,"mem_total":2})", "SAME");
        row("agents strings only", R"({"t":"agents","agents":["codex",3,"claude",null]})",
            "claude@1000 12.5/50/300 - | 3.5 100/400 | codex,claude");
        row("agents not a list", R"({"t":"agents","agents":"codex"})", "SAME");
        row("other t", R"({"t":"ports"})", "SAME");
    }

    void apply()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        const MachineVitals before = base();
        QCOMPARE(describe(before), QString::fromLatin1(BASE));
        const MachineVitals after = before.apply(wire::parseObject(message.toUtf8()));
        if (expected == QLatin1String("SAME")) {
            QVERIFY(after.sameReading(before));
        } else {
            QVERIFY(!after.sameReading(before));
            QCOMPARE(describe(after), expected);
        }
        QCOMPARE(describe(before), QString::fromLatin1(BASE));
    }

    void emptiness()
    {
        const MachineVitals empty;
        QVERIFY(empty.isEmpty());
        QVERIFY(empty.apply(wire::parseObject(R"({"t":"agents","agents":["x"]})")).isEmpty());
        QVERIFY(!empty.apply(wire::parseObject(R"({"t":"stats","cpu":1,"mem_used":1,"mem_total":2})")).isEmpty());
        QVERIFY(!base().isEmpty());
    }

    void percentages_data()
    {
        QTest::addColumn<double>("cpu");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("cpuPct");
        QTest::addColumn<int>("memPct");
        QTest::newRow("rounds up") << 99.6 << qint64(8) << qint64(16) << 100 << 50;
        QTest::newRow("negative held") << -3.0 << qint64(-1) << qint64(16) << 0 << 0;
        QTest::newRow("over held") << 250.0 << qint64(20) << qint64(10) << 100 << 100;
        QTest::newRow("half rounds away") << 2.5 << qint64(1) << qint64(200) << 3 << 1;
        QTest::newRow("GiB") << 0.4 << qint64(8589934592) << qint64(17179869184) << 0 << 50;
    }

    void percentages()
    {
        QFETCH(double, cpu);
        QFETCH(qint64, used);
        QFETCH(qint64, total);
        const SysStats s{cpu, used, total};
        QTEST(s.cpuPct(), "cpuPct");
        QTEST(s.memPct(), "memPct");
    }

    void windowLabels_data()
    {
        QTest::addColumn<qint64>("minutes"); // -1: none
        QTest::addColumn<QString>("shortForm");
        QTest::addColumn<QString>("longForm");
        QTest::newRow("300") << qint64(300) << "5h"
                             << "5 hours";
        QTest::newRow("10080") << qint64(10080) << "7d"
                               << "7 days";
        QTest::newRow("90") << qint64(90) << "90m"
                            << "90 minutes";
        QTest::newRow("1440") << qint64(1440) << "1d"
                              << "1 day";
        QTest::newRow("60") << qint64(60) << "1h"
                            << "1 hour";
        QTest::newRow("none") << qint64(-1) << "fb"
                              << "fb";
        QTest::newRow("zero") << qint64(0) << "fb"
                              << "fb";
    }

    void windowLabels()
    {
        QFETCH(qint64, minutes);
        const std::optional<int64_t> m = minutes < 0 ? std::nullopt : std::optional<int64_t>(minutes);
        QTEST(windowLabel(m, QStringLiteral("fb")), "shortForm");
        QTEST(windowLabel(m, QStringLiteral("fb"), true), "longForm");
    }

    void agentWindows()
    {
        const auto limits = AgentLimits::fromJson(wire::parse(
            R"({"agent":"codex","at":1,"seven_day":{"used":5},"five_hour":{"used":1,"window_minutes":120}})"));
        QVERIFY(limits);
        const auto w = limits->windows();
        QCOMPARE(w.size(), 2);
        QCOMPARE(w[0].shortLabel, QStringLiteral("2h"));
        QCOMPARE(w[0].longLabel, QStringLiteral("2 hours"));
        QCOMPARE(w[1].shortLabel, QStringLiteral("7d"));
        QCOMPARE(w[1].longLabel, QStringLiteral("7 days"));
        QCOMPARE(w[1].w.used, 5.0);
    }

    void left_data()
    {
        QTest::addColumn<double>("used");
        QTest::addColumn<qint64>("resetsAt");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("12.4 used") << 12.4 << qint64(0) << qint64(5) << 88;
        QTest::newRow("over used") << 120.0 << qint64(100) << qint64(99999) << 0;
        QTest::newRow("after reset") << 10.0 << qint64(100) << qint64(100000) << -1;
        QTest::newRow("far future reset") << 10.0 << qint64(9223372036854775807LL) << qint64(100000) << 90;
    }

    void left()
    {
        QFETCH(double, used);
        QFETCH(qint64, resetsAt);
        QFETCH(qint64, now);
        QFETCH(int, expected);
        const LimitWindow w{used, resetsAt, std::nullopt};
        QCOMPARE(w.left(now).value_or(-1), expected);
    }

    void readingAges_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59.9 s") << qint64(59999) << "just now";
        QTest::newRow("future") << qint64(-5000) << "just now";
        QTest::newRow("1 min") << qint64(60000) << "1m ago";
        QTest::newRow("59 min") << qint64(3599000) << "59m ago";
        QTest::newRow("1 h") << qint64(3600000) << "1h ago";
        QTest::newRow("23 h") << qint64(86399000) << "23h ago";
        QTest::newRow("2 d") << qint64(2 * 86400000LL + 5) << "2d ago";
    }

    void readingAges()
    {
        QFETCH(qint64, ageMs);
        const int64_t now = 1700000000000;
        QTEST(readingAge(now - ageMs, now), "expected");
    }

    void untilResets_data()
    {
        QTest::addColumn<qint64>("resetsAt");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("expected");
        const qint64 t = 1700000000; // seconds
        QTest::newRow("90 minutes") << t + 5400 << t * 1000 << "1h 30m";
        QTest::newRow("26 hours") << t + 26 * 3600 << t * 1000 << "1d 2h";
        QTest::newRow("2 days") << t + 2 * 86400 << t * 1000 << "2d";
        QTest::newRow("30 seconds") << t + 30 << t * 1000 << "1m";
        QTest::newRow("2 hours") << t + 7200 << t * 1000 << "2h";
        QTest::newRow("passed") << t - 1 << t * 1000 << "any moment";
        QTest::newRow("half a second") << t + 1 << t * 1000 + 500 << "any moment";
        QTest::newRow("not reported") << qint64(0) << t * 1000 << "";
    }

    void untilResets()
    {
        QFETCH(qint64, resetsAt);
        QFETCH(qint64, now);
        QTEST(untilReset(resetsAt, now), "expected");
    }

    void versions_data()
    {
        QTest::addColumn<QString>("a"); // "<none>" for a missing version
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("behind");
        QTest::newRow("0.9.1 < 0.10.0") << "0.9.1"
                                        << "0.10.0" << true;
        QTest::newRow("v1.2 == 1.2.0") << "v1.2"
                                       << "1.2.0" << false;
        QTest::newRow("suffix ignored") << "1.2.0-beta"
                                        << "1.2.0" << false;
        QTest::newRow("newer") << "2.0"
                               << "1.9.9" << false;
        QTest::newRow("missing a") << "<none>"
                                   << "1.0" << false;
        QTest::newRow("missing b") << "1.0"
                                   << "<none>" << false;
        QTest::newRow("unreadable") << "beta"
                                    << "1.0" << false;
        QTest::newRow("trimmed") << "  1.0.1 "
                                 << "1.0.2" << true;
        QTest::newRow("huge components") << "1.99999999999999999999999"
                                         << "1.100000000000000000000000" << true;
        QTest::newRow("leading zeros") << "1.02"
                                       << "1.2" << false;
        QTest::newRow("trailing dot") << "1."
                                      << "1.0.1" << true;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        auto opt = [](const QString &s) {
            return s == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(s);
        };
        QTEST(daemonBehind(opt(a), opt(b)), "behind");
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestMachineVitals)
#include "tst_machine_vitals.moc"
