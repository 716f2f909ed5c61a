#include "common/test_main.h"
#include "core/termpane/pane_sizing.h"

#include "support/fake_pane_link.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quenmar;
using namespace quenmar::termpane;
using namespace quenmar::termpane::testing;
using namespace std::chrono_literals;
using terminal::TerminalModel;

namespace {

// A PaneSizing of session "s1" over an 80x24 model, on a manual clock. Steps:
//   link / relink          hand it the link / a second link (a reconnect)
//   view C R               the view laid out at C columns, R rows
//   pty C R mine|other     the daemon reports a PTY size
//   claim / cancel / block the strip clicked / the screen detached / the machine's key changed
//   wait N                 N milliseconds pass
struct Rig
{
    explicit Rig(std::chrono::milliseconds noticeDelay = 0ms)
        : model(80, 24, 100), sizing(&model, QStringLiteral("s1"), noticeDelay, clock)
    {
    }

    void run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            const QStringList a = step.split(' ');
            const QString &verb = a[0];
            if (verb == u"link")
                sizing.setLink(link);
            else if (verb == u"relink")
                sizing.setLink(link2);
            else if (verb == u"view")
                sizing.viewSized(a[1].toInt(), a[2].toInt());
            else if (verb == u"pty")
                sizing.ptyReported(PtySize{a[1].toInt(), a[2].toInt(), a[3] == u"mine"});
            else if (verb == u"claim")
                sizing.claim();
            else if (verb == u"cancel")
                sizing.cancelResize();
            else if (verb == u"block")
                sizing.block();
            else if (verb == u"wait")
                clock.advance(std::chrono::milliseconds(a[1].toInt()));
            else
                QFAIL(qPrintable("unknown step " + step));
        }
    }

    QStringList sent() const
    {
        return link->only({"focus", "resize"}) + link2->only({"focus", "resize"}).replaceInStrings("s1", "s1'");
    }

    QString state() const
    {
        return QStringLiteral("model %1x%2 pty %3x%4 foreign %5 notice %6")
            .arg(model.columns())
            .arg(model.rows())
            .arg(sizing.ptyColumns())
            .arg(sizing.ptyRows())
            .arg(int(sizing.foreign()))
            .arg(int(sizing.noticeShown()));
    }

    ManualClock clock;
    TerminalModel model;
    PaneSizing sizing;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::shared_ptr<FakeLink> link2 = std::make_shared<FakeLink>();
};

} // namespace

class TestPaneSizing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sizes_data()
    {
        QTest::addColumn<int>("noticeDelay");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("state");

        QTest::newRow("a local size goes out 90 ms after it was laid out")
            << 0 << QStringList{"link", "view 100 30", "wait 89"} << QStringList{}
            << "model 100x30 pty 0x0 foreign 0 notice 0";
        QTest::newRow("...then") << 0 << QStringList{"link", "view 100 30", "wait 90"}
                                 << QStringList{"resize s1 100x30"} << "model 100x30 pty 0x0 foreign 0 notice 0";
        QTest::newRow("a burst sends its last size once")
            << 0 << QStringList{"link", "view 100 30", "wait 60", "view 110 31", "wait 60", "view 120 32", "wait 90"}
            << QStringList{"resize s1 120x32"} << "model 120x32 pty 0x0 foreign 0 notice 0";
        QTest::newRow("sizes are kept within the model's bounds")
            << 0 << QStringList{"link", "view 1 1", "wait 90", "view 5000 900", "wait 90"}
            << QStringList{"resize s1 2x2", "resize s1 1000x500"} << "model 1000x500 pty 0x0 foreign 0 notice 0";
        QTest::newRow("the model's own size sends nothing")
            << 0 << QStringList{"link", "view 80 24", "wait 500"} << QStringList{}
            << "model 80x24 pty 0x0 foreign 0 notice 0";
        QTest::newRow("without a link nothing goes out") << 0 << QStringList{"view 100 30", "wait 500", "claim"}
                                                         << QStringList{} << "model 100x30 pty 0x0 foreign 0 notice 0";
        QTest::newRow("another screen's size is taken and noticed at once")
            << 0 << QStringList{"link", "view 80 24", "pty 120 40 other"} << QStringList{}
            << "model 120x40 pty 120x40 foreign 1 notice 1";
        QTest::newRow("our own size reported back is not foreign")
            << 0 << QStringList{"link", "view 80 24", "pty 120 40 mine"} << QStringList{}
            << "model 80x24 pty 120x40 foreign 0 notice 0";
        QTest::newRow("another screen at our size is not foreign")
            << 0 << QStringList{"link", "view 80 24", "pty 80 24 other"} << QStringList{}
            << "model 80x24 pty 80x24 foreign 0 notice 0";
        QTest::newRow("a size before the view laid out is not foreign")
            << 0 << QStringList{"link", "pty 120 40 other"} << QStringList{}
            << "model 80x24 pty 120x40 foreign 0 notice 0";
        QTest::newRow("a delayed notice waits")
            << 700 << QStringList{"link", "view 80 24", "pty 120 40 other", "wait 699"} << QStringList{}
            << "model 120x40 pty 120x40 foreign 1 notice 0";
        QTest::newRow("...and shows") << 700 << QStringList{"link", "view 80 24", "pty 120 40 other", "wait 700"}
                                      << QStringList{} << "model 120x40 pty 120x40 foreign 1 notice 1";
        QTest::newRow("...unless the mismatch ends first")
            << 700 << QStringList{"link", "view 80 24", "pty 120 40 other", "wait 400", "pty 80 24 mine", "wait 1000"}
            << QStringList{"resize s1 80x24"} << "model 80x24 pty 80x24 foreign 0 notice 0";
        QTest::newRow("a claim tells the engine our size")
            << 0 << QStringList{"link", "view 80 24", "pty 120 40 other", "claim", "pty 80 24 mine"}
            << QStringList{"focus s1 80x24"} << "model 80x24 pty 80x24 foreign 0 notice 0";
        QTest::newRow("a claim without a foreign size sends nothing")
            << 0 << QStringList{"link", "view 80 24", "pty 80 24 mine", "claim"} << QStringList{}
            << "model 80x24 pty 80x24 foreign 0 notice 0";
        QTest::newRow("a new layout matching the foreign size ends it")
            << 0 << QStringList{"link", "view 80 24", "pty 100 30 other", "wait 0", "view 100 30", "wait 0"}
            << QStringList{} << "model 100x30 pty 100x30 foreign 0 notice 0";
        QTest::newRow("a view resized while foreign keeps the PTY's size")
            << 0 << QStringList{"link", "view 80 24", "pty 120 40 other", "view 90 28", "wait 0"} << QStringList{}
            << "model 120x40 pty 120x40 foreign 1 notice 1";
        QTest::newRow("a cancelled resize does not go out")
            << 0 << QStringList{"link", "view 100 30", "cancel", "wait 500"} << QStringList{}
            << "model 100x30 pty 0x0 foreign 0 notice 0";
        QTest::newRow("a new link forgets the old PTY size, its notice, and gets the next resize")
            << 0 << QStringList{"link", "view 80 24", "pty 120 40 other", "relink", "view 90 30", "wait 90"}
            << QStringList{"resize s1' 90x30"} << "model 90x30 pty 0x0 foreign 0 notice 0";
        QTest::newRow("blocked: the notice hides, nothing goes out")
            << 0 << QStringList{"link", "view 80 24", "pty 120 40 other", "block", "claim", "view 60 20", "wait 500"}
            << QStringList{} << "model 120x40 pty 120x40 foreign 1 notice 0";
        QTest::newRow("blocked: later reports change nothing")
            << 0 << QStringList{"link", "view 80 24", "block", "pty 120 40 other", "wait 1000"} << QStringList{}
            << "model 80x24 pty 0x0 foreign 0 notice 0";
        QTest::newRow("blocked: a pending resize does not go out")
            << 0 << QStringList{"link", "view 100 30", "block", "wait 500"} << QStringList{}
            << "model 100x30 pty 0x0 foreign 0 notice 0";
    }
    void sizes()
    {
        QFETCH(int, noticeDelay);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        QFETCH(QString, state);
        Rig rig{std::chrono::milliseconds(noticeDelay)};
        rig.run(steps);
        QCOMPARE(rig.sent(), sent);
        QCOMPARE(rig.state(), state);
    }

    // The views redraw on `changed`: it comes with every change of the notice, the foreign
    // state and the PTY's size.
    void changesAreSignalled()
    {
        Rig rig{700ms};
        rig.run({"link", "view 80 24"});
        QSignalSpy spy(&rig.sizing, &PaneSizing::changed);
        QStringList seen;
        connect(&rig.sizing, &PaneSizing::changed, this, [&] {
            seen << QStringLiteral("%1%2").arg(int(rig.sizing.foreign())).arg(int(rig.sizing.noticeShown()));
        });
        rig.run({"pty 120 40 other"});
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), "10");
        rig.run({"wait 700"});
        QCOMPARE(seen.last(), "11");
        rig.run({"block"});
        QCOMPARE(seen.last(), "10");
        const qsizetype n = spy.count();
        rig.run({"block"}); // once only
        QCOMPARE(spy.count(), n);
    }

    void resizePendingFollowsTheQuietTime()
    {
        Rig rig;
        rig.run({"link", "view 100 30"});
        QVERIFY(rig.sizing.resizePending());
        QCOMPARE(rig.sizing.localSize(), std::optional<QSize>(QSize(100, 30)));
        rig.run({"wait 90"});
        QVERIFY(!rig.sizing.resizePending());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPaneSizing)
#include "tst_pane_sizing.moc"
