#include "common/test_main.h"
#include "core/terminal/term_search.h"

#include <QTest>

using namespace quenmar::terminal;

Q_DECLARE_METATYPE(QList<TermHit>)

class TestTermSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hits_data();
    void hits();
    void capAtTwoThousand();
    void valueSemantics();
};

static QList<TermHit> H(std::initializer_list<TermHit> l)
{
    return QList<TermHit>(l);
}

void TestTermSearch::hits_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<TermHit>>("expected");

    QTest::newRow("no lines") << QStringList{} << "a" << H({});
    QTest::newRow("empty query") << QStringList{"abc"} << "" << H({});
    QTest::newRow("spaces only") << QStringList{"a  b", "   "} << "   " << H({});
    QTest::newRow("leading space kept") << QStringList{"foo bar", "bar", "a bar"} << " bar"
                                        << H({{0, 3, 7}, {2, 1, 5}});
    QTest::newRow("no overlap") << QStringList{"aaaa"} << "aa" << H({{0, 0, 2}, {0, 2, 4}});
    QTest::newRow("odd run") << QStringList{"aaa"} << "aa" << H({{0, 0, 2}});
    QTest::newRow("mixed case") << QStringList{"ERROR here", "error", "Error: x"} << "eRRor"
                                << H({{0, 0, 5}, {1, 0, 5}, {2, 0, 5}});
    QTest::newRow("reading order") << QStringList{"x", "ab ab", "", "b ab"} << "ab"
                                   << H({{1, 0, 2}, {1, 3, 5}, {3, 2, 4}});
    QTest::newRow("not across lines") << QStringList{"foo", "bar"} << "foobar" << H({});
    QTest::newRow("query longer than line") << QStringList{"ab"} << "abc" << H({});
    QTest::newRow("non-ascii case") << QStringList{"ÄRGER über Ärger"} << "ärger" << H({{0, 0, 5}, {0, 11, 16}});
    QTest::newRow("greek") << QStringList{"ΣΊΣΥΦΟΣ"} << "σ" << H({{0, 0, 1}, {0, 2, 3}, {0, 6, 7}});
    // Positions count UTF-16 units: the emoji before the match takes two.
    QTest::newRow("utf16 positions") << QStringList{"😀 Go"} << "go" << H({{0, 3, 5}});
    // The dotted capital I lower-cases to one code point here, so positions stay put.
    QTest::newRow("one to one") << QStringList{"İx x"} << "x" << H({{0, 1, 2}, {0, 3, 4}});
    QTest::newRow("regex characters are literal") << QStringList{"a.b a*b"} << "a*b" << H({{0, 4, 7}});
}

void TestTermSearch::hits()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, query);
    QFETCH(QList<TermHit>, expected);
    QCOMPARE(findHits(lines, query), expected);
}

void TestTermSearch::capAtTwoThousand()
{
    // 3000 one-letter matches over 30 lines of 100: only the first 2000 in reading order.
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines.append(QString(100, QLatin1Char('x')));
    const QList<TermHit> hits = findHits(lines, QStringLiteral("X"));
    QCOMPARE(hits.size(), 2000);
    QCOMPARE(hits.first(), (TermHit{0, 0, 1}));
    QCOMPARE(hits.last(), (TermHit{19, 99, 100}));
    for (int i = 1; i < hits.size(); ++i)
        QVERIFY(hits.at(i - 1).line < hits.at(i).line
                || (hits.at(i - 1).line == hits.at(i).line && hits.at(i - 1).end <= hits.at(i).start));
}

void TestTermSearch::valueSemantics()
{
    const TermHit a{3, 4, 9};
    QCOMPARE(a.toString(), QStringLiteral("TermHit(3, 4..9)"));
    QVERIFY(a == (TermHit{3, 4, 9}));
    QVERIFY(a != (TermHit{3, 4, 8}));
    QVERIFY(a != (TermHit{2, 4, 9}));
    QCOMPARE(qHash(a), qHash(TermHit{3, 4, 9}));
    QSet<TermHit> set{a, TermHit{3, 4, 9}, TermHit{4, 3, 9}, TermHit{9, 4, 3}};
    QCOMPARE(set.size(), 3);
}

QUENMAR_TEST_GUILESS_MAIN(TestTermSearch)
#include "tst_term_search.moc"
