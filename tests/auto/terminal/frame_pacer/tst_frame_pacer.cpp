#include "common/test_main.h"
#include "ui/terminal/frame_pacer.h"

#include <QTest>

using quenmar::ui::FramePacer;

// Steps: "r" a redraw is wanted (answers "U" when asked for at once, "-" when held), "s" the
// scene graph takes the view's state, "p" the frame is on screen (answers "U" when a held
// redraw goes out, "-" when none was held).
class TestFramePacer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pacing_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("answers");
        QTest::newRow("idle: asked at once") << "r"
                                             << "U";
        QTest::newRow("idle: every request asks (the scene graph merges them)") << "rrr"
                                                                                << "UUU";
        QTest::newRow("an isolated change during a frame goes out at once (a key's echo)") << "rsr"
                                                                                           << "UU";
        QTest::newRow("more changes during that frame are one redraw after it") << "rsrrrrp"
                                                                                << "UU---U";
        QTest::newRow("a frame without changes asks for nothing") << "rsp"
                                                                  << "U-";
        QTest::newRow("after the frame, requests go out again") << "rsrprr"
                                                                << "UU-UU";
        QTest::newRow("changes frame after frame: held, one redraw per frame") << "rsrrpsrrpsrp"
                                                                               << "UU-U--U-U";
        QTest::newRow("a frame that shows twice releases once") << "rsrrpp"
                                                                << "UU-U-";
        QTest::newRow("shown without a sync (window changed) releases nothing held") << "rp"
                                                                                     << "U-";
        QTest::newRow("the next frame of a streak holds its first change") << "rsrrpsr"
                                                                           << "UU-U-";
        QTest::newRow("a quiet frame ends the streak") << "rsrrpspsr"
                                                       << "UU-U-U";
    }
    void pacing()
    {
        QFETCH(QString, steps);
        QFETCH(QString, answers);
        FramePacer pacer;
        QString got;
        for (const QChar step : steps) {
            if (step == u'r')
                got += pacer.request() ? u'U' : u'-';
            else if (step == u's')
                pacer.synced();
            else if (step == u'p')
                got += pacer.presented() ? u'U' : u'-';
        }
        QCOMPARE(got, answers);
    }

    // What the view reads to know whether its fallback timer is needed.
    void stateFollowsTheSteps()
    {
        FramePacer pacer;
        QVERIFY(!pacer.inFlight());
        QVERIFY(!pacer.holding());
        pacer.synced();
        QVERIFY(pacer.inFlight());
        QVERIFY(pacer.request());
        QVERIFY(!pacer.holding());
        QVERIFY(!pacer.request());
        QVERIFY(pacer.holding());
        QVERIFY(pacer.presented());
        QVERIFY(!pacer.inFlight());
        QVERIFY(!pacer.holding());
    }
};

QUENMAR_TEST_APPLESS_MAIN(TestFramePacer)
#include "tst_frame_pacer.moc"
