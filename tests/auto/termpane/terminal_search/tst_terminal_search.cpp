#include "common/test_main.h"
#include "core/termpane/terminal_search.h"

#include <QTest>

using namespace quenmar::termpane;
using quenmar::terminal::TerminalController;
using quenmar::terminal::TerminalModel;

namespace {

struct Rig
{
    explicit Rig(int cols = 40, int rows = 5, int scrollback = 1000)
        : model(cols, rows, scrollback), controller(&model),
          search(&model, &controller, [this](int line) { revealed << line; })
    {
    }

    // Writes the lines, one per row, the last without a line break.
    void lines(const QStringList &ls) { model.write(ls.join(QStringLiteral("\r\n"))); }

    // The text under the current highlight, read through its anchors.
    QString marked() const
    {
        if (controller.highlights().isEmpty())
            return {};
        const auto &h = controller.highlights().first();
        const int line = model.bufferLine(h.start.line);
        if (line < 0)
            return QStringLiteral("<gone>");
        QString text;
        const auto cells = model.line(line);
        for (int c = h.start.column; c < h.end.column && c < int(cells.cells.size()); ++c)
            text += cells.cellText(c);
        return text;
    }

    TerminalModel model;
    TerminalController controller;
    TerminalSearch search;
    QList<int> revealed;
};

QStringList numbered(int n, const QHash<int, QString> &special)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << special.value(i, QStringLiteral("line %1").arg(i));
    return out;
}

} // namespace

class TestTerminalSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stepsWrapAround()
    {
        Rig rig;
        rig.lines(numbered(14, {{3, "a foo"}, {10, "foo Foo"}}));
        rig.search.search("foo");
        QCOMPARE(rig.search.label(), QStringLiteral("3 / 3"));
        QCOMPARE(rig.search.current()->startColumn, 4);
        QCOMPARE(rig.marked(), QStringLiteral("Foo"));
        QCOMPARE(rig.revealed.last(), 10);
        rig.search.next();
        QCOMPARE(rig.search.label(), QStringLiteral("1 / 3"));
        QCOMPARE(rig.revealed.last(), 3);
        QCOMPARE(rig.controller.highlights().size(), 1); // the previous mark is gone
        rig.search.previous();
        QCOMPARE(rig.search.label(), QStringLiteral("3 / 3"));
        rig.search.previous();
        QCOMPARE(rig.search.label(), QStringLiteral("2 / 3"));
        QCOMPARE(rig.marked(), QStringLiteral("foo"));
        QCOMPARE(rig.controller.highlights().first().color, kSearchMark);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("marks");
        QTest::newRow("blank") << "   "
                               << "" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
        QTest::newRow("no hits") << "zebra"
                                 << "no matches" << 0;
        QTest::newRow("hits") << "line"
                              << "3 / 3" << 1;
    }
    void labels()
    {
        QFETCH(QString, query);
        QFETCH(QString, label);
        QFETCH(int, marks);
        Rig rig;
        rig.lines(numbered(3, {}));
        int notified = 0;
        connect(&rig.search, &TerminalSearch::changed, this, [&] { ++notified; });
        rig.search.search(query);
        QCOMPARE(rig.search.label(), label);
        QCOMPARE(rig.controller.highlights().size(), marks);
        QCOMPARE(notified, 1);
        if (!marks) {
            rig.search.next(); // nothing to step through
            QCOMPARE(notified, 1);
        }
    }

    void closeKeepsTheQuery()
    {
        Rig rig;
        rig.lines(numbered(3, {}));
        rig.search.search("line 1");
        QCOMPARE(rig.controller.highlights().size(), 1);
        rig.search.close();
        QCOMPARE(rig.controller.highlights().size(), 0);
        QCOMPARE(rig.search.hitCount(), 0);
        QCOMPARE(rig.search.query(), QStringLiteral("line 1"));
        rig.lines({"", "line 1 again"});
        rig.search.search(rig.search.query());
        QCOMPARE(rig.search.label(), QStringLiteral("2 / 2"));
    }

    void capAtTwoThousand()
    {
        Rig rig(80, 5, 3000);
        QStringList ls;
        for (int i = 0; i < 1100; ++i)
            ls << "x x";
        rig.lines(ls);
        rig.search.search("x");
        QCOMPARE(rig.search.hitCount(), 2000);
        QCOMPARE(rig.search.index(), 1999);
        QCOMPARE(rig.search.current()->line, rig.model.lineNumber(999)); // the 2000th hit from the top
    }

    // A hit keeps to its text while output pushes the screen into the scrollback.
    void pushedLinesKeepTheHighlight()
    {
        Rig rig;
        rig.lines({"alpha", "beta here", "gamma"});
        rig.search.search("here");
        QCOMPARE(rig.marked(), QStringLiteral("here"));
        const int before = rig.model.bufferLine(rig.search.current()->line);
        rig.model.write(QString(10, QLatin1Char('\n')));
        QCOMPARE(rig.model.bufferLine(rig.search.current()->line), before); // counted from the top, it stays
        QCOMPARE(rig.marked(), QStringLiteral("here"));
        rig.search.next(); // one hit: stays, revealed where the line is now
        QCOMPARE(rig.revealed.last(), rig.model.bufferLine(rig.search.current()->line));
        QCOMPARE(rig.marked(), QStringLiteral("here"));
    }

    void wideCharactersCountTwoColumns()
    {
        Rig rig;
        rig.lines({QStringLiteral("中文 abc")});
        rig.search.search("abc");
        QCOMPARE(rig.search.current()->startColumn, 5);
        QCOMPARE(rig.search.current()->endColumn, 8);
        QCOMPARE(rig.marked(), QStringLiteral("abc"));
    }

    void evictedHitIsNeitherMarkedNorRevealed()
    {
        Rig rig(20, 3, 5);
        rig.lines({"needle", "b", "c", "needle"});
        rig.search.search("needle");
        QCOMPARE(rig.search.hitCount(), 2);
        rig.lines({"", "1", "2", "3", "4", "5", "6", "7", "8"});
        rig.revealed.clear();
        rig.search.next(); // the first hit's line has left the scrollback
        QCOMPARE(rig.search.label(), QStringLiteral("1 / 2"));
        QVERIFY(rig.controller.highlights().isEmpty());
        QVERIFY(rig.revealed.isEmpty());
    }

    void alternateScreenIsSearchedAlone()
    {
        Rig rig;
        rig.lines({"main text"});
        rig.model.write("\x1b[?1049h");
        rig.model.write("alt text");
        rig.search.search("text");
        QCOMPARE(rig.search.hitCount(), 1);
        QCOMPARE(rig.marked(), QStringLiteral("text"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestTerminalSearch)
#include "tst_terminal_search.moc"
