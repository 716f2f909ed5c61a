// The console's pure rules: session orders, command targets, grid geometry, drop sides, the
// pane head's thresholds and the bar's texts.

#include "common/test_main.h"
#include "ui/logic/console_rules.h"

#include <QTest>

using namespace quenmar;

Q_DECLARE_METATYPE(quenmar::Side)
Q_DECLARE_METATYPE(quenmar::SessionStatus)
Q_DECLARE_METATYPE(quenmar::HeadRight)
Q_DECLARE_METATYPE(quenmar::LinkMark)

namespace {

SessionStatus statusOf(QChar c)
{
    switch (c.toLatin1()) {
    case 'w':
        return SessionStatus::waiting;
    case 'd':
        return SessionStatus::done;
    case 'c':
        return SessionStatus::crashed;
    default:
        return SessionStatus::running;
    }
}

// "A:r5 B:w1 C:d9": id, status letter, sequence number.
QList<SessionViewPtr> sessions(const QString &spec)
{
    QList<SessionViewPtr> out;
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto bits = part.split(QLatin1Char(':'));
        out.append(std::make_shared<SessionView>(bits[0], QString(), QString(), bits[1].mid(1).toLongLong(),
                                                 statusOf(bits[1][0])));
    }
    return out;
}

QString joined(const QList<SessionViewPtr> &list)
{
    return idsOf(list).join(QLatin1Char(','));
}

} // namespace

class TestMachineViewRules final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orders_data()
    {
        QTest::addColumn<QString>("sessions");
        QTest::addColumn<QStringList>("paneOrder");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("single");
        QTest::newRow("seq 3 1 2, all running") << "c:r3 a:r1 b:r2" << QStringList{} << "a,b,c"
                                                << "c,b,a";
        QTest::newRow("waiting, running, finished") << "A:r5 B:w1 C:d9" << QStringList{} << "B,A,C"
                                                    << "B,A,C";
        QTest::newRow("crashed ranks with done") << "A:c7 B:d3 C:r1" << QStringList{} << "C,B,A"
                                                 << "C,A,B";
        QTest::newRow("ties by id") << "b:r1 a:r1 c:r1" << QStringList{} << "a,b,c"
                                    << "a,b,c";
        QTest::newRow("saved order first") << "A:r1 B:r1 C:r10 D:r10" << QStringList{"C", "A"} << "C,A,B,D"
                                           << "C,D,A,B";
        QTest::newRow("gone ids in the order are skipped") << "A:r1 B:r2" << QStringList{"X", "B"} << "B,A"
                                                           << "B,A";
    }
    void orders()
    {
        QFETCH(QString, sessions);
        QFETCH(QStringList, paneOrder);
        QFETCH(QString, grid);
        QFETCH(QString, single);
        const auto all = applyPaneOrder(::sessions(sessions), paneOrder);
        QCOMPARE(joined(all), grid);
        QCOMPARE(joined(listOrder(all)), single);
    }

    void offline_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QVariant>("ago"); // null: never seen
        QTest::addColumn<bool>("offline");
        QTest::newRow("299999 ms ago") << true << true << QVariant(299999) << false;
        QTest::newRow("300000 ms ago") << true << true << QVariant(300000) << true;
        QTest::newRow("never seen") << true << true << QVariant() << true;
        QTest::newRow("not listed") << true << false << QVariant() << false;
        QTest::newRow("list not loaded") << false << true << QVariant(900000) << false;
    }
    void offline()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, listed);
        QFETCH(QVariant, ago);
        QFETCH(bool, offline);
        const int64_t now = 1'700'000'000'000;
        const std::optional<int64_t> seen =
            ago.isNull() ? std::nullopt : std::optional<int64_t>(now - ago.toLongLong());
        QCOMPARE(machineOffline(loaded, listed, seen, now), offline);
    }

    void step_data()
    {
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("active"); // empty: none
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("expected"); // -1: nothing
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("-1 at 0 wraps to 2") << abc << "a" << -1 << 2;
        QTest::newRow("+1 at 2 wraps to 0") << abc << "c" << 1 << 0;
        QTest::newRow("+1 at 0") << abc << "a" << 1 << 1;
        QTest::newRow("active not visible, +1") << abc << "x" << 1 << 0;
        QTest::newRow("active not visible, -1") << abc << "x" << -1 << 0;
        QTest::newRow("no active") << abc << "" << -1 << 0;
        QTest::newRow("empty") << QStringList{} << "a" << 1 << -1;
    }
    void step()
    {
        QFETCH(QStringList, visible);
        QFETCH(QString, active);
        QFETCH(int, delta);
        QFETCH(int, expected);
        const auto got = stepIndex(visible, active.isEmpty() ? std::nullopt : std::optional<QString>(active), delta);
        QCOMPARE(got.value_or(-1), expected);
    }

    void nth()
    {
        const QStringList four{"a", "b", "c", "d"};
        QCOMPARE(nthId(four, 1), std::optional<QString>("a"));
        QCOMPARE(nthId(four, 4), std::optional<QString>("d"));
        QVERIFY(!nthId(four, 5));
        QVERIFY(!nthId(four, 0));
    }

    void nextAttention_data()
    {
        QTest::addColumn<QString>("sessions");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("expected"); // empty: nothing
        // Waiting at positions 1 and 4.
        const QString five = "a:r1 b:w2 c:r3 d:r4 e:w5";
        QTest::newRow("active at 4 wraps to 1") << five << "e"
                                                << "b";
        QTest::newRow("no active") << five << ""
                                   << "b";
        QTest::newRow("active at 1 goes to 4") << five << "b"
                                               << "e";
        QTest::newRow("active between") << five << "c"
                                        << "e";
        QTest::newRow("active not there") << five << "zz"
                                          << "b";
        QTest::newRow("none waiting") << "a:r1 b:r2"
                                      << "a"
                                      << "";
    }
    void nextAttention()
    {
        QFETCH(QString, sessions);
        QFETCH(QString, active);
        QFETCH(QString, expected);
        const auto got =
            nextAttentionId(::sessions(sessions), active.isEmpty() ? std::nullopt : std::optional<QString>(active));
        QCOMPARE(got.value_or(QString()), expected);
    }

    void grid_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("usedColumns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("rowHeight");
        QTest::addColumn<int>("fillers");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("5 in 2, H 900") << 5 << 2 << 900.0 << 2 << 3 << 898.0 / 3 << 1 << false;
        QTest::newRow("8 in 1, H 900") << 8 << 1 << 900.0 << 1 << 8 << 220.0 << 0 << true;
        QTest::newRow("columns 0 as 1") << 2 << 0 << 900.0 << 1 << 2 << 449.5 << 0 << false;
        QTest::newRow("columns 7 as 4") << 5 << 7 << 900.0 << 4 << 2 << 449.5 << 3 << false;
        QTest::newRow("no items") << 0 << 2 << 900.0 << 2 << 0 << 220.0 << 0 << false;
        QTest::newRow("4 rows exactly 220") << 4 << 1 << 883.0 << 1 << 4 << 220.0 << 0 << false;
        QTest::newRow("4 rows, half a pixel over") << 4 << 1 << 882.4 << 1 << 4 << 220.0 << 0 << true;
    }
    void grid()
    {
        QFETCH(int, items);
        QFETCH(int, columns);
        QFETCH(double, height);
        QFETCH(int, usedColumns);
        QFETCH(int, rows);
        QFETCH(double, rowHeight);
        QFETCH(int, fillers);
        QFETCH(bool, scrolls);
        const GridGeometry g = gridGeometry(items, columns, height);
        QCOMPARE(g.columns, usedColumns);
        QCOMPARE(g.rows, rows);
        QVERIFY2(qAbs(g.rowHeight - rowHeight) < 1e-9, qPrintable(QString::number(g.rowHeight)));
        QCOMPARE(g.fillers, fillers);
        QCOMPARE(g.scrolls, scrolls);
        if (rows > 0)
            QVERIFY(qAbs(g.contentHeight - ((rows - 1) + rows * g.rowHeight)) < 1e-9);
    }
    void gridRowsOf299()
    {
        const GridGeometry g = gridGeometry(5, 2, 900);
        QCOMPARE(QString::number(g.rowHeight, 'f', 2), QStringLiteral("299.33"));
        QCOMPARE(g.contentHeight, 900.0); // fills the height exactly
        const GridGeometry tall = gridGeometry(8, 1, 900);
        QCOMPARE(tall.contentHeight, 1767.0);
    }

    void side_data()
    {
        QTest::addColumn<double>("cardLeft");
        QTest::addColumn<double>("width");
        QTest::addColumn<Side>("side");
        QTest::newRow("right half") << 300.0 << 400.0 << Side::after;
        QTest::newRow("exactly the middle") << 200.0 << 400.0 << Side::after;
        QTest::newRow("left half") << 199.0 << 400.0 << Side::before;
        QTest::newRow("left of the cell") << -50.0 << 400.0 << Side::before;
        QTest::newRow("no layout yet") << 10.0 << 0.0 << Side::before;
    }
    void side()
    {
        QFETCH(double, cardLeft);
        QFETCH(double, width);
        QFETCH(Side, side);
        QCOMPARE(dropSide(cardLeft, width), side);
    }

    void head_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("launches");
        QTest::addColumn<SessionStatus>("status");
        QTest::addColumn<bool>("workspaces");
        QTest::addColumn<QString>("shown"); // k caps, m menu, a start again, t toggles, w chip
        const auto run = SessionStatus::running;
        const auto done = SessionStatus::done;
        QTest::newRow("700 caps") << 700.0 << 2 << run << true << "ktw";
        QTest::newRow("699 menu") << 699.0 << 2 << run << true << "mtw";
        QTest::newRow("700 without launches") << 700.0 << 0 << run << false << "t";
        QTest::newRow("440 menu") << 440.0 << 1 << run << false << "mt";
        QTest::newRow("439 nothing to launch") << 439.0 << 1 << run << false << "t";
        QTest::newRow("380 chip") << 380.0 << 0 << run << true << "tw";
        QTest::newRow("379 no chip") << 379.0 << 0 << run << true << "t";
        QTest::newRow("320 start again") << 320.0 << 0 << done << false << "a";
        QTest::newRow("319 no start again") << 319.0 << 0 << done << false << "";
        QTest::newRow("280 toggles") << 280.0 << 0 << run << false << "t";
        QTest::newRow("279 no toggles") << 279.0 << 0 << run << false << "";
        QTest::newRow("crashed, wide") << 900.0 << 0 << SessionStatus::crashed << true << "aw";
    }
    void head()
    {
        QFETCH(double, width);
        QFETCH(int, launches);
        QFETCH(SessionStatus, status);
        QFETCH(bool, workspaces);
        QFETCH(QString, shown);
        const HeadRight h = headRightGroup(width, launches, status, true, workspaces);
        QString got;
        if (h.caps)
            got += 'k';
        if (h.launchMenu)
            got += 'm';
        if (h.startAgain)
            got += 'a';
        if (h.toggles)
            got += 't';
        if (h.chip)
            got += 'w';
        QCOMPARE(got, shown);
        // Without a start-again action there is none to show.
        QVERIFY(!headRightGroup(width, launches, status, false, workspaces).startAgain);
    }

    void link_data()
    {
        QTest::addColumn<bool>("reconnecting");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("lastSeen");
        QTest::addColumn<bool>("enrol");
        QTest::addColumn<LinkMark>("mark");
        QTest::addColumn<QString>("text");
        QTest::newRow("enrol beats offline")
            << false << true << "3m ago" << true << LinkMark::warning << "this computer is not enrolled";
        QTest::newRow("offline with last seen")
            << true << true << "last seen 3m ago" << false << LinkMark::ring << "offline  ·  last seen 3m ago";
        QTest::newRow("offline without") << false << true << "" << false << LinkMark::ring << "offline";
        QTest::newRow("reconnecting") << true << false << "" << false << LinkMark::pulse << "reconnecting…";
        QTest::newRow("online") << false << false << "" << false << LinkMark::ok << "online";
    }
    void link()
    {
        QFETCH(bool, reconnecting);
        QFETCH(bool, offline);
        QFETCH(QString, lastSeen);
        QFETCH(bool, enrol);
        QFETCH(LinkMark, mark);
        QFETCH(QString, text);
        const auto line = linkState(reconnecting, offline,
                                    lastSeen.isEmpty() ? std::nullopt : std::optional<QString>(lastSeen), enrol);
        QCOMPARE(line.mark, mark);
        QCOMPARE(line.text, text);
    }

    void texts()
    {
        QCOMPARE(askingText(1), QStringLiteral("1 agent needs you"));
        QCOMPARE(askingText(3), QStringLiteral("3 agents need you"));
        QCOMPARE(columnsTip(1), QStringLiteral("1 column"));
        QCOMPARE(columnsTip(2), QStringLiteral("2 columns"));
        QCOMPARE(pinnedSubtitle(1, 1), QStringLiteral("1 terminal from 1 machine"));
        QCOMPARE(pinnedSubtitle(3, 2), QStringLiteral("3 terminals from 2 machines"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestMachineViewRules)
#include "tst_machine_view_rules.moc"
