#include "common/test_main.h"
#include "ui/panes/touch_selection.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::ui;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(quenmar::ui::CellPos)

namespace {

// Cells 10 x 20 from (10, 0) in a 400 x 300 layer.
CellGrid smallGrid()
{
    CellGrid g;
    g.x0 = 10;
    g.y0 = 0;
    g.cellWidth = 10;
    g.lineHeight = 20;
    g.columns = 38;
    g.layer = QSizeF(400, 300);
    return g;
}

// A real terminal and controller under a layer whose grid follows the bottom of the buffer
// like a view that shows the newest output.
struct Rig
{
    Rig(int columns = 60, int rows = 12)
        : model(columns, rows, 100), controller(&model),
          layer(clock,
                TouchSelection::Host{[this] { return grid(); }, [this] { ++pastes; },
                                     [this](const QUrl &u) { opened << u.toString(); },
                                     [this](const QString &t) { copied << t; }})
    {
        layer.setController(&controller);
    }
    CellGrid grid() const
    {
        CellGrid g;
        g.x0 = 10;
        g.cellWidth = 10;
        g.lineHeight = 20;
        g.y0 = -(model.lineCount() - model.rows()) * 20.0 + offset;
        g.columns = model.columns();
        g.layer = QSizeF(10 + model.columns() * 10 + 10, model.rows() * 20);
        return g;
    }
    // The middle of a screen cell.
    QPointF at(int column, int row) const
    {
        const CellGrid g = grid();
        const int line = model.lineCount() - model.rows() + row;
        return g.cellPoint(line, column) + QPointF(5, 10);
    }
    QString selected() const { return controller.selectedText(); }
    // Selects columns [from, to) of the first screen row.
    void select(int from, int to)
    {
        const int line = model.lineCount() - model.rows();
        controller.setSelection(controller.anchorAt(line, from), controller.anchorAt(line, to));
    }

    // Runs a script of steps: "down C,R", "move C,R", "up", "cancel", "second" (another finger
    // goes down), "second-up", "wait MS", "nudge PX" (the finger moves PX pixels right).
    void run(const QString &script)
    {
        QPointF finger;
        for (const QString &step : script.split(';', Qt::SkipEmptyParts)) {
            const QStringList w = step.trimmed().split(' ');
            const auto cell = [&] {
                const QStringList cr = w.value(1).split(',');
                return at(cr.value(0).toInt(), cr.value(1).toInt());
            };
            if (w[0] == u"down") {
                finger = cell();
                layer.pointerDown(finger);
            } else if (w[0] == u"move") {
                finger = cell();
                layer.pointerMove(finger);
            } else if (w[0] == u"nudge") {
                finger += QPointF(w.value(1).toDouble(), 0);
                layer.pointerMove(finger);
            } else if (w[0] == u"up") {
                layer.pointerUp(finger);
            } else if (w[0] == u"cancel") {
                layer.pointerCancel();
            } else if (w[0] == u"second") {
                layer.pointerDown(finger + QPointF(80, 0));
            } else if (w[0] == u"second-up") {
                layer.pointerUp(finger + QPointF(80, 0));
            } else if (w[0] == u"wait") {
                clock.advance(std::chrono::milliseconds(w.value(1).toInt()));
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
        }
    }

    ManualClock clock;
    terminal::TerminalModel model;
    terminal::TerminalController controller;
    double offset = 0;
    int pastes = 0;
    QStringList opened;
    QStringList copied;
    TouchSelection layer;
};

} // namespace

class TestTouchSelection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void grid_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("line");
        QTest::newRow("inside a cell, nearer its left edge") << 33.0 << 5.0 << 2 << 2 << 0;
        QTest::newRow("inside a cell, nearer its right edge") << 37.0 << 25.0 << 3 << 2 << 1;
        QTest::newRow("left of column 0") << -50.0 << 39.9 << 0 << 0 << 1;
        QTest::newRow("right of the last column") << 1000.0 << 40.0 << 38 << 37 << 2;
        QTest::newRow("above the first line") << 100.0 << -1.0 << 9 << 9 << -1;
    }
    void grid()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, boundary);
        QFETCH(int, column);
        QFETCH(int, line);
        const CellGrid g = smallGrid();
        QCOMPARE(g.boundaryAt(x), boundary);
        QCOMPARE(g.columnAt(x), column);
        QCOMPARE(g.lineAt(y), line);
    }

    void geometryNeedsALaidOutGrid()
    {
        CellGrid g = smallGrid();
        const auto geo = selectionGeometry({1, 2}, {3, 5}, g);
        QVERIFY(geo);
        QCOMPARE(geo->start, QPointF(30, 20));
        QCOMPARE(geo->end, QPointF(60, 60));
        QCOMPARE(geo->lineHeight, 20.0);
        g.layer = QSizeF(0, 0);
        QVERIFY(!selectionGeometry({1, 2}, {3, 5}, g));
        g = smallGrid();
        g.cellWidth = 0;
        QVERIFY(!selectionGeometry({1, 2}, {3, 5}, g));
    }

    void handleTargets_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QRectF>("startTarget");
        QTest::addColumn<QRectF>("endTarget");
        // Lines are 20 high in a 400 x 300 layer.
        QTest::newRow("two rows") << QPointF(100, 100) << QPointF(200, 140) << QRectF(78, 72, 44, 48)
                                  << QRectF(178, 140, 44, 48);
        QTest::newRow("one row, far apart")
            << QPointF(100, 100) << QPointF(200, 100) << QRectF(78, 72, 44, 48) << QRectF(178, 100, 44, 48);
        QTest::newRow("one row, closer than 44: split in the middle")
            << QPointF(100, 100) << QPointF(130, 100) << QRectF(78, 72, 37, 48) << QRectF(115, 100, 37, 48);
        QTest::newRow("first line: cut at the top")
            << QPointF(100, 0) << QPointF(200, 20) << QRectF(78, 0, 44, 20) << QRectF(178, 20, 44, 48);
        QTest::newRow("at the left edge")
            << QPointF(10, 100) << QPointF(200, 120) << QRectF(0, 72, 32, 48) << QRectF(178, 120, 44, 48);
        QTest::newRow("end below the layer: left out")
            << QPointF(100, 100) << QPointF(200, 320) << QRectF(78, 72, 44, 48) << QRectF();
    }
    void handleTargets()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(QRectF, startTarget);
        QFETCH(QRectF, endTarget);
        const HandleTargets t = ui::handleTargets({start, end, 20}, QSizeF(400, 300));
        QCOMPARE(t.start, startTarget);
        QCOMPARE(t.end, endTarget);
        QVERIFY(!t.start.intersects(t.end));
    }

    void movedRange_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<CellPos>("boundary");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<CellPos>("newStart");
        QTest::addColumn<CellPos>("newEnd");
        // The selection runs from (2, 5) to (4, 10).
        const int s = int(SelectionHandle::Start);
        const int e = int(SelectionHandle::End);
        QTest::newRow("start to an earlier row") << s << CellPos{1, 30} << true << CellPos{1, 30} << CellPos{4, 10};
        QTest::newRow("start onto the end's row, before it")
            << s << CellPos{4, 9} << true << CellPos{4, 9} << CellPos{4, 10};
        QTest::newRow("start onto the end") << s << CellPos{4, 10} << false << CellPos{} << CellPos{};
        QTest::newRow("start past the end") << s << CellPos{5, 0} << false << CellPos{} << CellPos{};
        QTest::newRow("start where it is") << s << CellPos{2, 5} << false << CellPos{} << CellPos{};
        QTest::newRow("end to a later row") << e << CellPos{6, 0} << true << CellPos{2, 5} << CellPos{6, 0};
        QTest::newRow("end shrinks to one cell") << e << CellPos{2, 6} << true << CellPos{2, 5} << CellPos{2, 6};
        QTest::newRow("end onto the start") << e << CellPos{2, 5} << false << CellPos{} << CellPos{};
        QTest::newRow("end before the start") << e << CellPos{1, 50} << false << CellPos{} << CellPos{};
        QTest::newRow("end where it is") << e << CellPos{4, 10} << false << CellPos{} << CellPos{};
    }
    void movedRange()
    {
        QFETCH(int, handle);
        QFETCH(CellPos, boundary);
        QFETCH(bool, moves);
        QFETCH(CellPos, newStart);
        QFETCH(CellPos, newEnd);
        const auto range = ui::movedRange(SelectionHandle(handle), boundary, {2, 5}, {4, 10});
        QCOMPARE(range.has_value(), moves);
        if (range) {
            QVERIFY(range->first == newStart);
            QVERIFY(range->second == newEnd);
        }
    }

    void loupe_data()
    {
        QTest::addColumn<QPointF>("finger");
        QTest::addColumn<QPointF>("focus");
        QTest::addColumn<QPointF>("origin");
        // Rows 20 high from y 0; the layer is 400 wide.
        QTest::newRow("middle") << QPointF(200, 105) << QPointF(200, 110) << QPointF(146, 43);
        QTest::newRow("near the left edge") << QPointF(20, 105) << QPointF(20, 110) << QPointF(2, 43);
        QTest::newRow("near the right edge") << QPointF(395, 105) << QPointF(395, 110) << QPointF(290, 43);
        QTest::newRow("first row") << QPointF(200, 3) << QPointF(200, 10) << QPointF(146, 2);
    }
    void loupe()
    {
        QFETCH(QPointF, finger);
        QFETCH(QPointF, focus);
        QFETCH(QPointF, origin);
        const QPointF f = loupeFocus(finger, smallGrid());
        QCOMPARE(f, focus);
        QCOMPARE(loupeOrigin(f, 400), origin);
        // The loupe magnifies what lies around the focus 1.35 times.
        const QRectF source = loupeSource(f);
        QCOMPARE(source.center(), f);
        QCOMPARE(source.width() * 1.35, kLoupeWidth);
        QCOMPARE(source.height() * 1.35, kLoupeHeight);
    }

    void menuAnchors_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        // Lines 20 high in a 400 x 300 layer.
        QTest::newRow("one row: between the ends") << QPointF(100, 100) << QPointF(200, 100) << 150.0 << 90.0 << 136.0;
        QTest::newRow("two rows: the layer's middle")
            << QPointF(300, 100) << QPointF(40, 120) << 200.0 << 90.0 << 156.0;
        QTest::newRow("near the left side") << QPointF(10, 100) << QPointF(20, 100) << 24.0 << 90.0 << 136.0;
        QTest::newRow("near the right side") << QPointF(390, 100) << QPointF(400, 100) << 376.0 << 90.0 << 136.0;
        QTest::newRow("first row: top kept in the layer") << QPointF(100, 0) << QPointF(200, 0) << 150.0 << 0.0 << 36.0;
        QTest::newRow("last row: bottom kept in the layer")
            << QPointF(100, 280) << QPointF(200, 280) << 150.0 << 270.0 << 300.0;
    }
    void menuAnchors()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(double, x);
        QFETCH(double, top);
        QFETCH(double, bottom);
        const MenuAnchors a = selectionMenuAnchors({start, end, 20}, QSizeF(400, 300));
        QCOMPARE(a.x, x);
        QCOMPARE(a.top, top);
        QCOMPARE(a.bottom, bottom);
    }

    void pointMenu()
    {
        const MenuAnchors a = pointMenuAnchors(QPointF(120, 200));
        QCOMPARE(a, (MenuAnchors{120, 186, 224}));
    }

    void menuPlacement_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<QPointF>("position");
        // A 200 x 40 menu in a 400 x 300 layer.
        QTest::newRow("room above") << 150.0 << 90.0 << 136.0 << QPointF(50, 50);
        QTest::newRow("no room above: below") << 150.0 << 30.0 << 76.0 << QPointF(50, 76);
        QTest::newRow("no room either way: kept inside") << 150.0 << 20.0 << 290.0 << QPointF(50, 260);
        QTest::newRow("at the right side") << 376.0 << 90.0 << 136.0 << QPointF(200, 50);
        QTest::newRow("at the left side") << 24.0 << 90.0 << 136.0 << QPointF(0, 50);
    }
    void menuPlacement()
    {
        QFETCH(double, x);
        QFETCH(double, top);
        QFETCH(double, bottom);
        QFETCH(QPointF, position);
        QCOMPARE(ui::menuPlacement({x, top, bottom}, QSizeF(200, 40), QSizeF(400, 300)), position);
    }

    void menuItems_data()
    {
        QTest::addColumn<bool>("selectionMenu");
        QTest::addColumn<bool>("hasSelection");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        const QStringList all{"copy", "paste", "open-link", "select-all"};
        const QStringList noLink{"copy", "paste", "select-all"};
        QTest::newRow("an address") << true << true << "https://example.com/a" << all;
        QTest::newRow("an address with spaces around") << true << true << "  https://example.com/a  " << all;
        QTest::newRow("an address followed by words") << true << true << "https://example.com/a and more" << noLink;
        QTest::newRow("a file name") << true << true << "notes.txt" << noLink;
        QTest::newRow("javascript") << true << true << "javascript:alert(1)" << noLink;
        QTest::newRow("user info") << true << true << "https://me:pw@example.com/" << noLink;
        QTest::newRow("a point menu") << false << false << "" << QStringList{"paste", "select-all"};
        QTest::newRow("a selection menu whose selection went")
            << true << false << "" << QStringList{"paste", "select-all"};
    }
    void menuItems()
    {
        QFETCH(bool, selectionMenu);
        QFETCH(bool, hasSelection);
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QStringList ids;
        QStringList labels;
        for (MenuItem item : ui::menuItems(selectionMenu, hasSelection, text)) {
            ids << menuItemId(item);
            labels << menuItemLabel(item);
        }
        QCOMPARE(ids, items);
        QCOMPARE(labels.contains("Open Link"), items.contains("open-link"));
    }

    void snappedToLink_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("snappedStart"); // -1: no snap
        QTest::addColumn<int>("snappedEnd");
        QTest::newRow("full stop dropped") << "see https://example.com/a." << 4 << 26 << 4 << 25;
        QTest::newRow("comma in the path: grows") << "at https://x.org/a,b end" << 3 << 18 << 3 << 20;
        QTest::newRow("already the address") << "at https://x.org/a end" << 3 << 18 << -1 << -1;
        QTest::newRow("no address") << "open notes.txt now" << 5 << 14 << -1 << -1;
        QTest::newRow("after wide characters") << "中文 https://x.org/p." << 5 << 21 << 5 << 20;
    }
    void snappedToLink()
    {
        QFETCH(QString, output);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, snappedStart);
        QFETCH(int, snappedEnd);
        terminal::TerminalModel model(40, 4, 10);
        model.write(output);
        std::vector<int> columns;
        const QString text = model.lineText(0, &columns);
        const auto span = ui::snappedToLink(text, columns, start, end);
        QCOMPARE(span ? span->first : -1, snappedStart);
        QCOMPARE(span ? span->second : -1, snappedEnd);
    }

    // Touches over a real terminal: what a script of pointer steps selects and which menu it
    // opens (empty: none).
    void touches_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("menu");
        const QStringList all{"copy", "paste", "open-link", "select-all"};
        const QStringList noLink{"copy", "paste", "select-all"};
        const QStringList point{"paste", "select-all"};
        QTest::newRow("address ending a sentence") << "see https://example.com/a."
                                                   << "down 10,0; wait 500; up"
                                                   << "https://example.com/a" << all;
        QTest::newRow("trailing colon") << "at https://x.org/p: done"
                                        << "down 8,0; wait 500; up"
                                        << "https://x.org/p" << all;
        QTest::newRow("trailing question mark") << "ok https://x.org/p? yes"
                                                << "down 8,0; wait 500; up"
                                                << "https://x.org/p" << all;
        QTest::newRow("trailing exclamation mark") << "go https://x.org/p! now"
                                                   << "down 8,0; wait 500; up"
                                                   << "https://x.org/p" << all;
        QTest::newRow("comma in the path") << "at https://x.org/a,b end"
                                           << "down 8,0; wait 500; up"
                                           << "https://x.org/a,b" << all;
        QTest::newRow("in parentheses") << "(https://x.org/p)"
                                        << "down 5,0; wait 500; up"
                                        << "https://x.org/p" << all;
        QTest::newRow("a file name") << "open notes.txt now"
                                     << "down 7,0; wait 500; up"
                                     << "notes.txt" << noLink;
        QTest::newRow("an option with its value") << "run --jobs=4 -v"
                                                  << "down 6,0; wait 500; up"
                                                  << "--jobs=4" << noLink;
        QTest::newRow("a path") << "cd ~/src/app.d/x; ls"
                                << "down 5,0; wait 500; up"
                                << "~/src/app.d/x" << noLink;
        QTest::newRow("long press on blank space") << "hello"
                                                   << "down 20,3; wait 500; up"
                                                   << "" << point;
        QTest::newRow("on a space between words") << "one two"
                                                  << "down 3,0; wait 600; up"
                                                  << "" << point;
        QTest::newRow("too short") << "hello"
                                   << "down 20,3; wait 499; up"
                                   << "" << QStringList();
        QTest::newRow("too short on a word") << "hello world"
                                             << "down 7,0; wait 300; up"
                                             << "" << QStringList();
        QTest::newRow("moved more than 18 px") << "hello"
                                               << "down 20,3; nudge 19; wait 500; up"
                                               << "" << QStringList();
        QTest::newRow("moved 18 px: still a press") << "hello"
                                                    << "down 20,3; nudge 18; wait 500; up"
                                                    << "" << point;
        QTest::newRow("a second finger") << "hello"
                                         << "down 20,3; second; wait 500; second-up; up"
                                         << "" << QStringList();
        QTest::newRow("a second finger on a word") << "hello world"
                                                   << "down 7,0; second; wait 500; second-up; up"
                                                   << "" << QStringList();
        QTest::newRow("cancelled") << "hello world"
                                   << "down 7,0; wait 500; cancel"
                                   << "world" << QStringList();
        QTest::newRow("cancelled on blank space") << "hello"
                                                  << "down 20,3; wait 500; cancel"
                                                  << "" << QStringList();
        QTest::newRow("widened word by word") << "one two three four"
                                              << "down 1,0; wait 500; move 9,0; up"
                                              << "one two three" << noLink;
        QTest::newRow("widened backwards") << "one two three four"
                                           << "down 15,0; wait 500; move 5,0; up"
                                           << "two three four" << noLink;
        QTest::newRow("widened over two rows: never snapped") << "https://x.org/a\r\nhttps://y.org/b"
                                                              << "down 3,0; wait 500; move 3,1; up"
                                                              << "https://x.org/a\nhttps://y.org/b" << noLink;
    }
    void touches()
    {
        QFETCH(QString, output);
        QFETCH(QString, script);
        QFETCH(QString, selected);
        QFETCH(QStringList, menu);
        Rig rig;
        rig.model.write(output);
        rig.run(script);
        QCOMPARE(rig.selected(), selected);
        QCOMPARE(rig.layer.menuShown(), !menu.isEmpty());
        QCOMPARE(rig.layer.menuShown() ? rig.layer.menuItemIds() : QStringList(), menu);
        QVERIFY(!rig.layer.loupeShown());
        QCOMPARE(rig.layer.pointers(), 0);
        QVERIFY(!rig.layer.selecting());
    }

    void pointMenuSitsAtTheFinger()
    {
        Rig rig;
        rig.run("down 20,3; wait 500; up");
        const QPointF finger = rig.at(20, 3);
        QVERIFY(rig.layer.menuIsPointMenu());
        QCOMPARE(rig.layer.menuX(), finger.x());
        QCOMPARE(rig.layer.menuTop(), finger.y() - 14);
        QCOMPARE(rig.layer.menuBottom(), finger.y() + 24);
    }

    void twoRowMenuIsCentred()
    {
        Rig rig;
        rig.model.write("one two\r\nthree four");
        rig.run("down 1,0; wait 500; move 2,1; up");
        QCOMPARE(rig.selected(), QStringLiteral("one two\nthree"));
        QCOMPARE(rig.layer.menuX(), rig.grid().layer.width() / 2);
    }

    // The loupe shows while the finger widens the selection, at the finger's x and the middle of
    // the row under it, and goes with the finger.
    void loupeFollowsTheWideningFinger()
    {
        Rig rig;
        rig.model.write("one two three four");
        rig.run("down 1,0; wait 500");
        QVERIFY(rig.layer.selecting());
        QVERIFY(!rig.layer.loupeShown()); // nothing moved yet
        rig.run("move 9,0");
        QVERIFY(rig.layer.loupeShown());
        QCOMPARE(rig.layer.loupeFocusPoint(), QPointF(rig.at(9, 0).x(), rig.at(9, 0).y()));
        rig.run("up");
        QVERIFY(!rig.layer.loupeShown());
    }

    // A tap puts a selection away; a press that only holds a selection keeps it.
    void tapClearsTheSelection()
    {
        Rig rig;
        rig.model.write("hello world");
        rig.run("down 7,0; wait 500; up");
        QVERIFY(rig.layer.menuShown());
        rig.run("down 2,5");
        QVERIFY(!rig.layer.menuShown()); // a finger down on the terminal hides the menu
        rig.run("up");
        QVERIFY(!rig.controller.hasSelection());
        QCOMPARE(rig.layer.menuShown(), false);
    }

    void handles_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<int>("column"); // where the finger takes the handle to (row 0)
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("selected");
        // "two three" is selected, columns 4..13 of "one two three four".
        QTest::newRow("start back over a word") << "start" << 0 << 0 << "one two three";
        QTest::newRow("start past the end: unchanged") << "start" << 16 << 0 << "two three";
        QTest::newRow("start onto the end: unchanged") << "start" << 13 << 0 << "two three";
        QTest::newRow("end forward") << "end" << 18 << 0 << "two three four";
        QTest::newRow("end down a row") << "end" << 3 << 1 << "two three four\nnex";
        QTest::newRow("end shrinks to one cell") << "end" << 5 << 0 << "t";
        QTest::newRow("end onto the start: unchanged") << "end" << 4 << 0 << "two three";
        QTest::newRow("end before the start: unchanged") << "end" << 1 << 0 << "two three";
    }
    void handles()
    {
        QFETCH(QString, handle);
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QString, selected);
        Rig rig;
        rig.offset = 100; // the first row away from the layer's top, so the start handle has room above
        rig.model.write("one two three four\r\nnext line");
        rig.select(4, 13);
        rig.layer.openSelectionMenu();
        QVERIFY(rig.layer.menuShown());
        const CellGrid g = rig.grid();
        // Take the handle a little off its end, as a finger does.
        const bool start = handle == u"start";
        const QPointF end = start ? rig.layer.startPoint() : rig.layer.endPoint();
        const QPointF press = end + QPointF(3, start ? -8 : g.lineHeight + 8);
        QVERIFY(rig.layer.handleAt(press) == std::optional(start ? SelectionHandle::Start : SelectionHandle::End));
        QVERIFY(rig.layer.handleDown(int(start ? SelectionHandle::Start : SelectionHandle::End), press));
        QVERIFY(!rig.layer.menuShown());
        QVERIFY(rig.layer.loupeShown());
        // Move the handle's point (the finger keeps its grab offset) to the boundary before the cell.
        const QPointF target =
            g.cellPoint(rig.model.lineCount() - rig.model.rows() + row, column) + QPointF(0, g.lineHeight / 2);
        rig.layer.handleMove(target + (press - (end + QPointF(0, g.lineHeight / 2))));
        QCOMPARE(rig.selected(), selected);
        rig.layer.handleUp();
        QVERIFY(!rig.layer.loupeShown());
        QVERIFY(rig.layer.menuShown());
        QVERIFY(!rig.layer.menuIsPointMenu());
    }

    void noHandleWithoutSelection()
    {
        Rig rig;
        rig.model.write("one two");
        QVERIFY(!rig.layer.handleAt(rig.at(0, 0)));
        QVERIFY(!rig.layer.handleDown(int(SelectionHandle::Start), rig.at(0, 0)));
        QVERIFY(!rig.layer.geometryValid());
        QCOMPARE(rig.layer.startTarget(), QRectF());
    }

    void actions_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("copied");
        QTest::addColumn<int>("pastes");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("copy") << "see notes.txt"
                              << "copy" << QStringList{"notes.txt"} << 0 << QStringList();
        QTest::newRow("paste") << "see notes.txt"
                               << "paste" << QStringList() << 1 << QStringList();
        QTest::newRow("open link") << "see https://x.org/p"
                                   << "open-link" << QStringList() << 0 << QStringList{"https://x.org/p"};
        QTest::newRow("open link not offered for a file name") << "see notes.txt"
                                                               << "open-link" << QStringList() << 0 << QStringList();
        QTest::newRow("javascript is not opened") << "see javascript:alert(1)"
                                                  << "open-link" << QStringList() << 0 << QStringList();
        QTest::newRow("an unknown item") << "see notes.txt"
                                         << "cut" << QStringList() << 0 << QStringList();
    }
    void actions()
    {
        QFETCH(QString, output);
        QFETCH(QString, item);
        QFETCH(QStringList, copied);
        QFETCH(int, pastes);
        QFETCH(QStringList, opened);
        Rig rig;
        rig.model.write(output);
        rig.select(4, output.size());
        rig.layer.openSelectionMenu();
        rig.layer.trigger(item);
        QCOMPARE(rig.copied, copied);
        QCOMPARE(rig.pastes, pastes);
        QCOMPARE(rig.opened, opened);
        const bool acted = !copied.isEmpty() || pastes > 0 || !opened.isEmpty();
        QCOMPARE(rig.layer.menuShown(), !acted);
        QCOMPARE(rig.controller.hasSelection(), !acted);
    }

    // Copy puts what was selected when the menu opened on the pasteboard.
    void copyTakesTheTextTheMenuOpenedWith()
    {
        Rig rig;
        rig.model.write("alpha beta");
        rig.select(0, 5);
        rig.layer.openSelectionMenu();
        rig.select(6, 10);
        rig.layer.trigger("copy");
        QCOMPARE(rig.copied, QStringList{"alpha"});
    }

    void selectAllEndsAtTheLastRowWithText()
    {
        Rig rig(20, 8);
        rig.model.write("first\r\nsecond\r\n\r\nthird\r\n\r\n");
        rig.run("down 10,7; wait 500; up");
        QCOMPARE(rig.layer.menuItemIds(), (QStringList{"paste", "select-all"}));
        rig.layer.trigger("select-all");
        const auto range = rig.controller.selection()->normalized();
        QCOMPARE(rig.model.bufferLine(range.end.line), 3);
        QCOMPARE(range.end.column, 20);
        QCOMPARE(rig.selected(), QStringLiteral("first\nsecond\n\nthird"));
        QVERIFY(rig.layer.menuShown());
        QCOMPARE(rig.layer.menuItemIds(), (QStringList{"copy", "paste", "select-all"}));
    }

    // Scrolling hides the selection menu and brings it back, moved, when the scroll ends; a
    // point menu stays hidden.
    void scrollingHidesAndBringsBackTheMenu()
    {
        Rig rig;
        rig.offset = 60;
        rig.model.write("hello world");
        rig.run("down 7,0; wait 500; up");
        const double top = rig.layer.menuTop();
        rig.layer.scrollStarted();
        QVERIFY(!rig.layer.menuShown());
        rig.offset = 100;
        const int tick = rig.layer.geometryTick();
        rig.layer.scrollUpdated();
        QVERIFY(rig.layer.geometryTick() > tick);
        rig.layer.scrollEnded();
        QVERIFY(rig.layer.menuShown());
        QCOMPARE(rig.layer.menuTop(), top + 40);

        rig.controller.clearSelection();
        rig.run("down 20,3; wait 500; up");
        QVERIFY(rig.layer.menuIsPointMenu());
        rig.layer.scrollStarted();
        rig.layer.scrollEnded();
        QVERIFY(!rig.layer.menuShown());
    }

    // A scroll that starts under a pressing finger makes it no long press.
    void scrollingFingerIsNoLongPress()
    {
        Rig rig;
        rig.model.write("hello world");
        rig.run("down 7,0");
        rig.layer.scrollStarted();
        rig.run("wait 500; up");
        QVERIFY(!rig.controller.hasSelection());
        QVERIFY(!rig.layer.menuShown());
    }

    // New output pushes the selected line up: the selection keeps its text and the menu follows
    // it after the next frame.
    void selectionSurvivesPushedLines()
    {
        Rig rig(40, 12);
        rig.offset = 100;
        rig.model.write("a\r\nb\r\nkeep this\r\nd");
        rig.run("down 1,2; wait 500; up");
        QCOMPARE(rig.selected(), QStringLiteral("keep"));
        const double top = rig.layer.menuTop();
        const QPointF start = rig.layer.startPoint();
        rig.model.write(QString("\r\nnew").repeated(10)); // two lines go to the scrollback
        QCOMPARE(rig.selected(), QStringLiteral("keep"));
        QCOMPARE(rig.layer.startPoint(), start - QPointF(0, 2 * 20));
        QCOMPARE(rig.layer.menuTop(), top); // not yet: after the next frame
        rig.clock.advance(20ms);
        QCOMPARE(rig.layer.menuTop(), top - 40);
        QVERIFY(rig.layer.menuShown());
        // Once the line leaves the scrollback the selection goes, and the menu with it.
        rig.model.write(QString("\r\nx").repeated(120));
        QVERIFY(!rig.controller.hasSelection());
        QVERIFY(!rig.layer.menuShown());
    }

    // The handles are drawn again when the cells move, but only while there is a selection.
    void layoutMovesTheHandles()
    {
        Rig rig;
        rig.model.write("hello world");
        const int idle = rig.layer.geometryTick();
        rig.layer.layoutChanged();
        QCOMPARE(rig.layer.geometryTick(), idle);
        rig.select(6, 11);
        const QPointF before = rig.layer.startPoint();
        const int ticked = rig.layer.geometryTick();
        QVERIFY(ticked > idle);
        rig.offset = 30;
        rig.layer.layoutChanged();
        QCOMPARE(rig.layer.geometryTick(), ticked + 1);
        QCOMPARE(rig.layer.startPoint(), before + QPointF(0, 30));
    }

    void anotherControllerStartsClean()
    {
        Rig rig;
        rig.model.write("hello world");
        rig.run("down 7,0; wait 500; up");
        QVERIFY(rig.layer.menuShown());
        terminal::TerminalModel other(20, 4, 10);
        terminal::TerminalController otherController(&other);
        rig.layer.setController(&otherController);
        QVERIFY(!rig.layer.menuShown());
        QVERIFY(!rig.layer.hasSelection());
        rig.controller.clearSelection(); // the old controller is no longer watched
        other.write("again");
        otherController.selectAll();
        QVERIFY(rig.layer.hasSelection());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestTouchSelection)
#include "tst_touch_selection.moc"
