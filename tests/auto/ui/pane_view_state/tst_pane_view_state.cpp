#include "common/test_main.h"
#include "ui/panes/pane_view_state.h"

#include "support/fake_pane_link.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quenmar;
using namespace quenmar::termpane;
using namespace quenmar::termpane::testing;
using namespace std::chrono_literals;
using quenmar::ui::PaneViewState;

class TestPaneViewState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void padding_data()
    {
        QTest::addColumn<QString>("pane"); // "none", "pane", "screen", "gone"
        QTest::addColumn<qreal>("padding");
        QTest::newRow("no pane") << "none" << qreal(0);
        QTest::newRow("desktop pane") << "pane" << PaneViewState::kPanePadding;
        QTest::newRow("terminal screen") << "screen" << PaneViewState::kScreenPadding;
        QTest::newRow("the pane went") << "gone" << qreal(0);
    }
    void padding()
    {
        QFETCH(QString, pane);
        QFETCH(qreal, padding);
        ManualClock clock;
        PaneViewState state(clock);
        QSignalSpy spy(&state, &PaneViewState::paneChanged);
        auto controller = std::make_unique<TerminalPaneController>(
            "m1", "s1", pane == u"screen" ? PaneConfig::screen() : PaneConfig::pane(), clock);
        if (pane != u"none")
            state.setPane(controller.get());
        if (pane == u"gone")
            controller.reset();
        QCOMPARE(state.padding(), padding);
        QCOMPARE(spy.count(), pane == u"none" ? 0 : 1);
    }

    // The scrollbar shows on a move away from the newest output and hides once the view has
    // rested for 600 ms; each move while it shows starts the rest again, even at the bottom.
    // Steps: "away" / "bottom" (a content move there), "wait N". Seen: shown@ms of each change.
    void scrollbar_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a scroll, then rest")
            << QStringList{"away", "wait 500", "away", "wait 599"} << QStringList{"1@0"} << true;
        QTest::newRow("...600 ms after the last scroll")
            << QStringList{"away", "wait 500", "away", "wait 600"} << QStringList{"1@0", "0@1100"} << false;
        QTest::newRow("a move at the bottom from rest shows nothing")
            << QStringList{"bottom", "wait 100", "bottom"} << QStringList{} << false;
        QTest::newRow("reaching the bottom keeps it until rest")
            << QStringList{"away", "wait 400", "bottom", "wait 599"} << QStringList{"1@0"} << true;
        QTest::newRow("...then it hides")
            << QStringList{"away", "wait 400", "bottom", "wait 600"} << QStringList{"1@0", "0@1000"} << false;
        QTest::newRow("shown again after rest")
            << QStringList{"away", "wait 600", "away"} << QStringList{"1@0", "0@600", "1@600"} << true;
    }
    void scrollbar()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, seen);
        QFETCH(bool, shown);
        ManualClock clock;
        PaneViewState state(clock);
        QStringList changes;
        connect(&state, &PaneViewState::scrollbarChanged, this, [&] {
            changes << QStringLiteral("%1@%2")
                           .arg(int(state.scrollbarShown()))
                           .arg(clock.nowMs() - ManualClock::kDefaultStartMs);
        });
        for (const QString &step : steps) {
            if (step == u"away")
                state.contentMoved(false);
            else if (step == u"bottom")
                state.contentMoved(true);
            else
                clock.advance(std::chrono::milliseconds(step.section(' ', 1).toInt()));
        }
        QCOMPARE(changes, seen);
        QCOMPARE(state.scrollbarShown(), shown);
    }

    void dropHover()
    {
        ManualClock clock;
        PaneViewState state(clock);
        QSignalSpy spy(&state, &PaneViewState::dropHoverChanged);
        state.setDropHover(true);
        state.setDropHover(true);
        QVERIFY(state.dropHover());
        state.setDropHover(false);
        QCOMPARE(spy.count(), 2);
    }

    // A drop ends the hover and hands the files to the pane's uploads; without a pane it only
    // ends the hover.
    void drop_data()
    {
        QTest::addColumn<bool>("withPane");
        QTest::addColumn<QStringList>("uploads");
        QTest::newRow("on a pane") << true << QStringList{"upload s1 txt 3"};
        QTest::newRow("without one") << false << QStringList{};
    }
    void drop()
    {
        QFETCH(bool, withPane);
        QFETCH(QStringList, uploads);
        QTemporaryDir dir;
        QFile file(dir.filePath("a.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        file.close();
        ManualClock clock;
        auto link = std::make_shared<FakeLink>();
        TerminalPaneController pane("m1", "s1", PaneConfig::pane(), clock);
        pane.wire(link);
        PaneViewState state(clock);
        if (withPane)
            state.setPane(&pane);
        state.setDropHover(true);
        state.dropped({QUrl::fromLocalFile(file.fileName())});
        QVERIFY(!state.dropHover());
        QTRY_COMPARE(link->only({"upload"}), uploads);
        QTRY_VERIFY(!pane.transfers()->uploading());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPaneViewState)
#include "tst_pane_view_state.moc"
