#include "common/test_main.h"
#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmar::terminal;

namespace {
// Word separators as the terminal screen uses them: paths and addresses stay one word.
QSet<char32_t> separators()
{
    QSet<char32_t> s;
    for (char32_t c : std::u32string(U" \t\"'`()[]{}<>,;|\u2502\u2503"))
        s.insert(c);
    s.insert(0);
    return s;
}
} // namespace

class TestSelection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
    void words_data();
    void words();
    void selectAllEndsAtLastText();
    void anchorsFollowScrolling();
    void staleRangesLeave();
    void screenSwitchClears();
};

void TestSelection::text_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("startLine");
    QTest::addColumn<int>("startCol");
    QTest::addColumn<int>("endLine");
    QTest::addColumn<int>("endCol");
    QTest::addColumn<bool>("block");
    QTest::addColumn<QString>("expected");

    const QByteArray three = "alpha beta\r\ngamma  \r\ndelta epsilon";
    QTest::newRow("one line") << three << 0 << 6 << 0 << 10 << false << "beta";
    QTest::newRow("across lines, blanks trimmed") << three << 0 << 6 << 2 << 5 << false << "beta\ngamma\ndelta";
    QTest::newRow("reversed anchors") << three << 2 << 5 << 0 << 6 << false << "beta\ngamma\ndelta";
    QTest::newRow("block") << three << 0 << 1 << 2 << 4 << true << "lph\namm\nelt";
    QTest::newRow("block reversed corners") << three << 2 << 1 << 0 << 4 << true << "lph\namm\nelt";
    QTest::newRow("empty range") << three << 1 << 2 << 1 << 2 << false << "";
    // A wide character counts once, also when the range starts on its right half.
    QTest::newRow("wide") << QByteArray("x\xe6\xbc\xa2y") << 0 << 0 << 0 << 4 << false << "x漢y";
    QTest::newRow("wide right half") << QByteArray("x\xe6\xbc\xa2y") << 0 << 2 << 0 << 4 << false << "漢y";
    QTest::newRow("combining") << QByteArray("e\xcc\x81!") << 0 << 0 << 0 << 2 << false << "e\u0301!";
}

void TestSelection::text()
{
    QFETCH(QByteArray, output);
    QFETCH(int, startLine);
    QFETCH(int, startCol);
    QFETCH(int, endLine);
    QFETCH(int, endCol);
    QFETCH(bool, block);
    QFETCH(QString, expected);
    TerminalModel model(20, 4);
    TerminalController controller(&model);
    model.writeBytes(output);
    QSignalSpy changed(&controller, &TerminalController::selectionChanged);
    controller.setSelection(controller.anchorAt(startLine, startCol), controller.anchorAt(endLine, endCol),
                            block ? SelectionMode::Block : SelectionMode::Stream);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(controller.selectedText(), expected);
}

void TestSelection::words_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    QTest::newRow("path is one word") << QByteArray("cat /usr/lib/x.so done") << 8 << "/usr/lib/x.so";
    QTest::newRow("option with value") << QByteArray("run --jobs=4 now") << 5 << "--jobs=4";
    QTest::newRow("address in parentheses") << QByteArray("see (https://a.test/x) ok") << 10 << "https://a.test/x";
    QTest::newRow("stops at comma") << QByteArray("a,bcd,e") << 3 << "bcd";
    QTest::newRow("box drawing") << QByteArray("\xe2\x94\x82name\xe2\x94\x82") << 2 << "name";
    QTest::newRow("separator alone") << QByteArray("ab cd") << 2 << "";
    QTest::newRow("start of line") << QByteArray("word rest") << 0 << "word";
    QTest::newRow("wide characters") << QByteArray("\xe6\xbc\xa2\xe5\xad\x97 x") << 3 << "漢字";
}

void TestSelection::words()
{
    QFETCH(QByteArray, output);
    QFETCH(int, column);
    QFETCH(QString, expected);
    TerminalModel model(40, 3);
    TerminalController controller(&model);
    model.writeBytes(output);
    controller.selectWord(0, column, separators());
    QVERIFY(controller.hasSelection());
    QCOMPARE(controller.selectedText(), expected);
}

void TestSelection::selectAllEndsAtLastText()
{
    TerminalModel model(12, 6);
    TerminalController controller(&model);
    model.writeBytes("first\r\n\r\nthird line\r\n   \r\n");
    controller.selectAll();
    const TermSelection s = *controller.selection();
    QCOMPARE(s.start, controller.anchorAt(0, 0));
    QCOMPARE(s.end, controller.anchorAt(2, 12));
    QCOMPARE(controller.selectedText(), QStringLiteral("first\n\nthird line"));
}

void TestSelection::anchorsFollowScrolling()
{
    TerminalModel model(10, 3);
    TerminalController controller(&model);
    model.writeBytes("top\r\nmiddle\r\nlast");
    controller.setSelection(controller.anchorAt(1, 0), controller.anchorAt(1, 6));
    const int hl = controller.addHighlight(controller.anchorAt(0, 0), controller.anchorAt(0, 3), 0xFFF0F0EE);
    QCOMPARE(controller.selectedText(), QStringLiteral("middle"));
    // Output scrolls the selected line into the scrollback: the selection stays on its text.
    model.writeBytes("\r\nmore\r\nand more");
    QCOMPARE(model.scrollbackCount(), 2);
    QCOMPARE(controller.selectedText(), QStringLiteral("middle"));
    QCOMPARE(model.bufferLine(controller.selection()->start.line), 1);
    QCOMPARE(controller.highlights().size(), 1);
    QCOMPARE(model.lineText(model.bufferLine(controller.highlights().first().start.line)), QStringLiteral("top"));
    controller.removeHighlight(hl);
    QVERIFY(controller.highlights().isEmpty());
}

void TestSelection::staleRangesLeave()
{
    TerminalModel model(10, 2, 2);
    TerminalController controller(&model);
    model.writeBytes("a\r\nb\r\nc");
    // Selection from "a" (scrollback) to "c" (screen); a highlight on "a" only.
    controller.setSelection(controller.anchorAt(0, 0), controller.anchorAt(2, 1));
    controller.addHighlight(controller.anchorAt(0, 0), controller.anchorAt(0, 1), 0xFFF0B54F);
    QSignalSpy highlights(&controller, &TerminalController::highlightsChanged);
    model.writeBytes("\r\nd\r\ne"); // "a" leaves the two-line ring
    QCOMPARE(model.lineText(0), QStringLiteral("b"));
    QVERIFY(controller.highlights().isEmpty());
    QCOMPARE(highlights.size(), 1);
    QCOMPARE(controller.selectedText(), QStringLiteral("b\nc"));
    model.writeBytes("\r\nf\r\ng\r\nh");
    QVERIFY(!controller.hasSelection());
}

void TestSelection::screenSwitchClears()
{
    TerminalModel model(10, 3);
    TerminalController controller(&model);
    model.writeBytes("hello");
    controller.selectWord(0, 1, separators());
    controller.addHighlight(controller.anchorAt(0, 0), controller.anchorAt(0, 2), 0xFFF0B54F);
    model.writeBytes("\x1b[?1049h");
    QVERIFY(!controller.hasSelection());
    QVERIFY(controller.highlights().isEmpty());
}

QUENMAR_TEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
