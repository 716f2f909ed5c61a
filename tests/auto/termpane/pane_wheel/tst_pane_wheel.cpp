#include "common/test_main.h"
#include "core/termpane/pane_wheel.h"

#include <QRegularExpression>
#include <QTest>

using namespace quenmar;
using namespace quenmar::termpane;
using terminal::TerminalModel;
using Phase = WheelInput::Phase;

namespace {

// A model whose program asked for wheel reports in SGR form; the reports it sends read as
// "u@col,row" (wheel up) and "d@col,row" (wheel down), 0-based.
struct Rig
{
    explicit Rig(const QByteArray &modes = "\x1b[?1000h\x1b[?1006h") : model(80, 24, 1000), paneWheel(&model, clock)
    {
        model.writeBytes(modes);
        QObject::connect(&model, &TerminalModel::output, [this](const QByteArray &b, TerminalModel::OutputKind) {
            static const QRegularExpression re(QStringLiteral("\x1b\\[<(\\d+);(\\d+);(\\d+)M"));
            auto it = re.globalMatch(QString::fromLatin1(b));
            while (it.hasNext()) {
                const auto m = it.next();
                const QString dir = m.captured(1) == u"64" ? QStringLiteral("u") : QStringLiteral("d");
                reports << QStringLiteral("%1@%2,%3")
                               .arg(dir)
                               .arg(m.captured(2).toInt() - 1)
                               .arg(m.captured(3).toInt() - 1);
            }
            if (!b.startsWith("\x1b[<"))
                other << QString::fromLatin1(b);
        });
        paneWheel.setLineHeight(20);
    }

    QStringList dirs() const
    {
        QStringList out;
        for (const QString &r : reports)
            out << r.left(1);
        return out;
    }

    ManualClock clock;
    TerminalModel model;
    PaneWheel paneWheel;
    QStringList reports;
    QStringList other;
};

WheelInput angle(int dy, Phase phase = Phase::None)
{
    WheelInput in;
    in.angleDelta = {0, dy};
    in.phase = phase;
    return in;
}

WheelInput pixels(double dy, Phase phase = Phase::None, int64_t t = 0)
{
    WheelInput in;
    in.pixelDelta = {0, dy};
    in.phase = phase;
    in.timeMs = t;
    return in;
}

QStringList times(const QString &s, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<quenmar::termpane::WheelInput>)

class TestPaneWheel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reportsPerEvent_data()
    {
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("line");
        QTest::addColumn<int>("reports");
        QTest::newRow("100 px at 20") << 100.0 << 20.0 << 5;
        QTest::newRow("5 px is still one") << 5.0 << 20.0 << 1;
        QTest::newRow("-30 px rounds half away") << -30.0 << 20.0 << 2;
        QTest::newRow("1000 px stops at 20") << 1000.0 << 20.0 << 20;
        QTest::newRow("a notch at 16") << 48.0 << 16.0 << 3;
    }
    void reportsPerEvent()
    {
        QFETCH(double, dy);
        QFETCH(double, line);
        QFETCH(int, reports);
        QCOMPARE(wheelReports(dy, line), reports);
    }

    void events_data()
    {
        QTest::addColumn<QList<WheelInput>>("events");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<double>("rest");

        QTest::newRow("a notch away is three reports up") << QList<WheelInput>{angle(120)} << times("u", 3) << 0.0;
        QTest::newRow("a notch towards is three down") << QList<WheelInput>{angle(-120)} << times("d", 3) << 0.0;
        QTest::newRow("two notches at once") << QList<WheelInput>{angle(240)} << times("u", 6) << 0.0;
        {
            WheelInput inv = angle(120);
            inv.inverted = true;
            // The delta already follows the system's direction, as the scrollback scrolls.
            QTest::newRow("inverted keeps the delivered direction") << QList<WheelInput>{inv} << times("u", 3) << 0.0;
        }
        // 60/120 of a notch is 1.5 lines: one report, half a line kept.
        QTest::newRow("phase-less half notch accumulates") << QList<WheelInput>{angle(60)} << times("u", 1) << 10.0;
        QTest::newRow("phase-less half notches add up")
            << QList<WheelInput>{angle(60), angle(60), angle(-20)} << times("u", 3) << -10.0;
        QTest::newRow("phase-less pixels accumulate") << QList<WheelInput>{pixels(50)} << times("u", 2) << 10.0;
        QTest::newRow("small pixels add up")
            << QList<WheelInput>{pixels(7), pixels(7), pixels(7)} << times("u", 1) << 1.0;
        QTest::newRow("trackpad pan of 50 px")
            << QList<WheelInput>{pixels(0, Phase::Begin), pixels(50, Phase::Update)} << times("u", 2) << 10.0;
        QTest::newRow("pan upwards is wheel down")
            << QList<WheelInput>{pixels(0, Phase::Begin), pixels(-45, Phase::Update), pixels(-10, Phase::Update)}
            << times("d", 2) << -15.0;
        QTest::newRow("a new pan starts from zero")
            << QList<WheelInput>{pixels(0, Phase::Begin), pixels(15, Phase::Update), pixels(0, Phase::Begin),
                                 pixels(15, Phase::Update)}
            << QStringList{} << 15.0;
        QTest::newRow("zero does nothing") << QList<WheelInput>{angle(0)} << QStringList{} << 0.0;
    }
    void events()
    {
        QFETCH(QList<WheelInput>, events);
        QFETCH(QStringList, expected);
        QFETCH(double, rest);
        Rig rig;
        QVERIFY(rig.paneWheel.wants());
        for (const WheelInput &e : events)
            QVERIFY(rig.paneWheel.wheel(e));
        QCOMPARE(rig.dirs(), expected);
        QCOMPARE(rig.paneWheel.drive().rest(), rest);
        QVERIFY(rig.other.isEmpty());
    }

    // Reports aim at the cell the view found under the pointer.
    void reportsAimAtTheCell()
    {
        Rig rig;
        WheelInput in = angle(-120);
        in.column = 7;
        in.row = 3;
        rig.paneWheel.wheel(in);
        QCOMPARE(rig.reports, times("d@7,3", 3));
    }

    void notTakenWithoutWheelReporting_data()
    {
        QTest::addColumn<QByteArray>("modes");
        QTest::newRow("no mouse mode") << QByteArray();
        QTest::newRow("mouse on the alternate screen") << QByteArray("\x1b[?1049h\x1b[?1000h");
        QTest::newRow("mouse turned off again") << QByteArray("\x1b[?1000h\x1b[?1000l");
    }
    void notTakenWithoutWheelReporting()
    {
        QFETCH(QByteArray, modes);
        Rig rig(modes);
        QVERIFY(!rig.paneWheel.wants());
        QVERIFY(!rig.paneWheel.wheel(angle(120)));
        QVERIFY(!rig.paneWheel.wheel(pixels(80, Phase::Update)));
        QVERIFY(rig.reports.isEmpty());
        QVERIFY(rig.other.isEmpty());
    }

    void defaultLineBeforeLayout()
    {
        Rig rig;
        rig.paneWheel.setLineHeight(0);
        QCOMPARE(rig.paneWheel.line(), 16.0);
        rig.paneWheel.wheel(pixels(33));
        QCOMPARE(rig.dirs(), times("u", 2));
    }

    void wantsFollowsTheProgram()
    {
        Rig rig("");
        QList<bool> seen;
        connect(&rig.paneWheel, &PaneWheel::wantsChanged, this, [&](bool w) { seen << w; });
        rig.model.writeBytes("\x1b[?1002h");
        rig.model.writeBytes("\x1b[?1049h");
        rig.model.writeBytes("\x1b[?1049l");
        rig.model.writeBytes("\x1b[?1002l");
        QCOMPARE(seen, (QList<bool>{true, false, true, false}));
    }

    void flingStart_data()
    {
        QTest::addColumn<double>("velocity"); // px/s of the released pan
        QTest::addColumn<double>("start");    // the fling's start velocity, 0 for none
        QTest::newRow("300 px/s does not fling") << 300.0 << 0.0;
        QTest::newRow("1000 px/s flings") << 1000.0 << 1000.0;
        QTest::newRow("8000 px/s flings as 6000") << 8000.0 << 6000.0;
        QTest::newRow("upwards too") << -8000.0 << -6000.0;
    }
    void flingStart()
    {
        QFETCH(double, velocity);
        QFETCH(double, start);
        Rig rig;
        rig.paneWheel.wheel(pixels(0, Phase::Begin, 1000));
        // Ten updates 10 ms apart at the given speed.
        for (int i = 1; i <= 10; ++i)
            rig.paneWheel.wheel(pixels(velocity / 100, Phase::Update, 1000 + 10 * i));
        rig.paneWheel.wheel(pixels(0, Phase::End, 1100));
        QCOMPARE(rig.paneWheel.flinging(), start != 0);
        QCOMPARE(rig.paneWheel.drive().flingStart(), start);
    }

    void flingRunsOutAndIgnoresMomentum()
    {
        Rig rig;
        rig.paneWheel.wheel(pixels(0, Phase::Begin, 0));
        rig.paneWheel.wheel(pixels(20, Phase::Update, 10));
        rig.paneWheel.wheel(pixels(20, Phase::Update, 20));
        rig.paneWheel.wheel(pixels(0, Phase::End, 20));
        QVERIFY(rig.paneWheel.flinging()); // 2000 px/s
        const qsizetype before = rig.reports.size();
        rig.paneWheel.wheel(pixels(400, Phase::Momentum));
        QCOMPARE(rig.reports.size(), before); // the system's momentum is ignored during our fling
        rig.clock.advance(std::chrono::seconds(5));
        QVERIFY(!rig.paneWheel.flinging());
        // Total travel: v / ln(1/0.135) ≈ 998 px at most, about 49 lines at 20 px.
        const qsizetype flung = rig.reports.size() - before;
        QVERIFY2(flung >= 40 && flung <= 50, qPrintable(QString::number(flung)));
        QVERIFY(!rig.dirs().contains(QStringLiteral("d")));
        // Without a fling, momentum moves like a pan.
        rig.reports.clear();
        rig.paneWheel.wheel(pixels(40, Phase::Momentum));
        QCOMPARE(rig.dirs(), times("u", 2));
    }

    void flingStops_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("pointer press") << "press";
        QTest::newRow("a wheel notch") << "wheel";
        QTest::newRow("mouse reporting ends") << "mouse-off";
        QTest::newRow("alternate screen") << "alt";
    }
    void flingStops()
    {
        QFETCH(QString, how);
        Rig rig;
        rig.paneWheel.wheel(pixels(0, Phase::Begin, 0));
        rig.paneWheel.wheel(pixels(60, Phase::Update, 10));
        rig.paneWheel.wheel(pixels(0, Phase::End, 10));
        QVERIFY(rig.paneWheel.flinging());
        if (how == u"press")
            rig.paneWheel.press();
        else if (how == u"wheel")
            rig.paneWheel.wheel(angle(-120));
        else if (how == u"mouse-off")
            rig.model.writeBytes("\x1b[?1000l");
        else
            rig.model.writeBytes("\x1b[?1049h");
        QVERIFY(!rig.paneWheel.flinging());
        const qsizetype before = rig.reports.size();
        rig.clock.advance(std::chrono::seconds(2));
        QCOMPARE(rig.reports.size(), before);
    }

    // The touch wheel-drag's arithmetic: 2.5 cells down sends two steps up, half a cell stays.
    void driveKeepsTheRemainder()
    {
        ManualClock clock;
        QStringList steps;
        WheelDrive drive(
            clock, [] { return 16.25; }, [&](bool up) { steps << (up ? "u" : "d"); });
        drive.by(16.25 * 2.5);
        QCOMPARE(steps, times("u", 2));
        QCOMPARE(drive.rest(), 16.25 / 2);
        drive.startFling(300);
        QVERIFY(!drive.flinging());
        drive.startFling(9000);
        QCOMPARE(drive.flingStart(), 6000.0);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPaneWheel)
#include "tst_pane_wheel.moc"
