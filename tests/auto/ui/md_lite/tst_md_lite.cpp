#include "common/test_main.h"
#include "ui/logic/md_lite.h"

#include <QTest>

using quenmar::MdBlock;
using quenmar::MdRun;

namespace {

// Blocks written compactly: "P:" paragraph, "H:" heading, "C:" code, then the text.
QStringList describe(const QList<MdBlock> &blocks)
{
    QStringList out;
    for (const MdBlock &b : blocks) {
        const QString tag = b.kind == MdBlock::Kind::Code ? QStringLiteral("C:")
            : b.heading                                   ? QStringLiteral("H:")
                                                          : QStringLiteral("P:");
        out.append(tag + b.text);
    }
    return out;
}

// Runs written compactly: plain text as is, "*bold*" and "`code`".
QStringList describe(const QList<MdRun> &runs)
{
    QStringList out;
    for (const MdRun &r : runs) {
        switch (r.kind) {
        case MdRun::Kind::Plain:
            out.append(r.text);
            break;
        case MdRun::Kind::Bold:
            out.append(QLatin1Char('*') + r.text + QLatin1Char('*'));
            break;
        case MdRun::Kind::Code:
            out.append(QLatin1Char('`') + r.text + QLatin1Char('`'));
            break;
        }
    }
    return out;
}

} // namespace

class TestMdLite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blank lines") << "\n  \n\t\n" << QStringList{};
        QTest::newRow("two paragraphs") << "one\ntwo\n\nthree" << QStringList{"P:one\ntwo", "P:three"};
        QTest::newRow("crlf") << "a\r\nb\r\n\r\nc" << QStringList{"P:a\nb", "P:c"};
        QTest::newRow("fence with language")
            << "```python\nx = 1\n  y\n```\nafter" << QStringList{"C:x = 1\n  y", "P:after"};
        QTest::newRow("tilde closes backtick") << "```\ncode\n~~~\nrest" << QStringList{"C:code", "P:rest"};
        QTest::newRow("backtick closes tilde") << "  ~~~~\ncode\n ```js" << QStringList{"C:code"};
        QTest::newRow("unclosed fence takes the rest")
            << "intro\n```\na\n\n# b\n- c" << QStringList{"P:intro", "C:a\n\n# b\n- c"};
        QTest::newRow("fence closed at once") << "```\n```" << QStringList{"C:"};
        QTest::newRow("code keeps marks")
            << "~~~\n    # not\n  - item **b**\n~~~" << QStringList{"C:    # not\n  - item **b**"};
        QTest::newRow("heading with closing hashes") << "## Title ##" << QStringList{"H:Title"};
        QTest::newRow("heading keeps inner hashes") << "# C# notes  #  " << QStringList{"H:C# notes"};
        QTest::newRow("hash without space") << "#word" << QStringList{"P:#word"};
        QTest::newRow("seven hashes") << "####### word" << QStringList{"P:####### word"};
        QTest::newRow("four spaces before hash") << "    # x" << QStringList{"P:    # x"};
        QTest::newRow("three spaces before hash") << "   ###### x" << QStringList{"H:x"};
        QTest::newRow("empty heading") << "## " << QStringList{"H:"};
        QTest::newRow("heading ends a paragraph") << "line\n# Head\nnext" << QStringList{"P:line", "H:Head", "P:next"};
        QTest::newRow("heading with a lone carriage return") << "# a\rb" << QStringList{"P:# a\rb"};
        QTest::newRow("bullets") << "- a\n+ b\n* c\n  - d"
                                 << QStringList{"P:\u2022  a\n\u2022  b\n\u2022  c\n  \u2022  d"};
        QTest::newRow("not bullets") << "-word\n---\n- " << QStringList{"P:-word\n---\n\u2022  "};
        QTest::newRow("unicode white space")
            << QStringLiteral("-\u00a0x\n\u3000#\u2003T") << QStringList{QStringLiteral("P:\u2022  x"), "H:T"};
        QTest::newRow("lines kept untrimmed") << "  a  \nb" << QStringList{"P:  a  \nb"};
    }
    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, blocks);
        QCOMPARE(describe(quenmar::parseMdLite(text)), blocks);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("plain") << "just text" << QStringList{"just text"};
        QTest::newRow("bold, underscores and code")
            << "a **b** c __d__ e `f` g" << QStringList{"a ", "*b*", " c ", "*d*", " e ", "`f`", " g"};
        QTest::newRow("star inside stays plain") << "**a*b**" << QStringList{"**a*b**"};
        QTest::newRow("unmatched stars literal") << "**open" << QStringList{"**open"};
        QTest::newRow("empty backticks literal") << "x `` y" << QStringList{"x `` y"};
        QTest::newRow("no crossing a line feed") << "**a\nb** `c\nd`" << QStringList{"**a\nb** `c\nd`"};
        QTest::newRow("triple star") << "***a**" << QStringList{"*", "*a*"};
        QTest::newRow("no nesting") << "**`x`** `**y**`" << QStringList{"*`x`*", " ", "`**y**`"};
        QTest::newRow("shortest content") << "`a` b `c`" << QStringList{"`a`", " b ", "`c`"};
    }
    void runs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, runs);
        QCOMPARE(describe(quenmar::mdInlineRuns(text)), runs);
    }

    void longLinesAreHandled_data()
    {
        QTest::addColumn<QString>("line");
        const int n = 100 * 1024;
        QTest::newRow("openers without closers") << QString(n / 2, QLatin1Char('*')) + QStringLiteral("**x");
        QTest::newRow("alternating stars") << QStringLiteral("**a*").repeated(n / 4);
        QTest::newRow("backticks") << QStringLiteral("`a").repeated(n / 2);
        QTest::newRow("heading tail") << QStringLiteral("# ") + QString(n, QLatin1Char(' ')) + QStringLiteral("x#");
        QTest::newRow("bullet of spaces") << QStringLiteral("- ") + QString(n, QChar(0x2003));
    }
    void longLinesAreHandled()
    {
        QFETCH(QString, line);
        const QList<MdBlock> blocks = quenmar::parseMdLite(line + QStringLiteral("\n") + line);
        QVERIFY(!blocks.isEmpty());
        qsizetype total = 0;
        for (const MdBlock &b : blocks) {
            for (const MdRun &r : quenmar::mdInlineRuns(b.text))
                total += r.text.size();
        }
        QVERIFY(total > 0);
    }

    void alternatingStarsMatchInOrder()
    {
        // Each "**a*" fails to close; the last pair is found where it is.
        const auto runs = quenmar::mdInlineRuns(QStringLiteral("**a* **b**"));
        QCOMPARE(describe(runs), (QStringList{"**a* ", "*b*"}));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestMdLite)
#include "tst_md_lite.moc"
