#include "common/test_main.h"
#include "core/termpane/input_rules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar;
using namespace quenmar::termpane;
using namespace std::chrono_literals;

class TestInputRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void specialKeyBytes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("esc") << "esc" << false << QByteArray("\x1b");
        QTest::newRow("esc has no ctrl variant") << "esc" << true << QByteArray("\x1b");
        QTest::newRow("shift-tab") << "shift-tab" << false << QByteArray("\x1b[Z");
        QTest::newRow("^C") << "ctrl-c" << false << QByteArray("\x03");
        QTest::newRow("pgup") << "pgup" << true << QByteArray("\x1b[5~");
        QTest::newRow("up") << "up" << false << QByteArray("\x1b[A");
        QTest::newRow("ctrl up") << "up" << true << QByteArray("\x1b[1;5A");
        QTest::newRow("ctrl left") << "left" << true << QByteArray("\x1b[1;5D");
        QTest::newRow("enter") << "enter" << true << QByteArray("\r");
    }
    void specialKeyBytes()
    {
        QFETCH(QString, id);
        QFETCH(bool, ctrl);
        QFETCH(QByteArray, bytes);
        const SpecialKey *key = specialKey(id);
        QVERIFY(key);
        QCOMPARE(termpane::specialKeyBytes(*key, ctrl), bytes);
    }

    void keyRows()
    {
        // Seven caps on the first row, six on the second (the Enter cap fills its rest).
        int rows[2] = {0, 0};
        for (const auto &k : specialKeys())
            ++rows[k.row];
        QCOMPARE(rows[0], 7);
        QCOMPARE(rows[1], 6);
        QVERIFY(specialKey("enter")->strong);
    }

    void latch()
    {
        CtrlLatch latch;
        int changes = 0;
        connect(&latch, &CtrlLatch::changed, this, [&] { ++changes; });
        QVERIFY(!latch.take());
        QCOMPARE(changes, 0);
        latch.toggle();
        QVERIFY(latch.armed());
        QVERIFY(latch.take());
        QVERIFY(!latch.armed());
        latch.toggle();
        latch.toggle();
        QVERIFY(!latch.take());
        QCOMPARE(changes, 4);
    }

    // Holding a repeating cap: once at once, at 380 ms, then every 70 ms.
    void capRepeat_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<int>("fired");
        QTest::newRow("0 ms") << 0 << 1;
        QTest::newRow("379 ms") << 379 << 1;
        QTest::newRow("380 ms") << 380 << 2;
        QTest::newRow("450 ms") << 450 << 3;
        QTest::newRow("520 ms") << 520 << 4;
    }
    void capRepeat()
    {
        QFETCH(int, heldMs);
        QFETCH(int, fired);
        ManualClock clock;
        int n = 0;
        CapPress cap(clock, true, [&] { ++n; });
        cap.press();
        clock.advance(std::chrono::milliseconds(heldMs));
        cap.release();
        clock.advance(1s);
        QCOMPARE(n, fired);
        QCOMPARE(clock.activeTimers(), 0);
    }

    void capWithoutRepeat()
    {
        ManualClock clock;
        int n = 0;
        CapPress cap(clock, false, [&] { ++n; });
        cap.press();
        clock.advance(1s);
        QCOMPARE(n, 0); // fires on release
        cap.release();
        QCOMPARE(n, 1);
        // Sliding off before lifting sends nothing.
        cap.press();
        cap.cancel();
        cap.release();
        QCOMPARE(n, 1);
        CapPress rep(clock, true, [&] { ++n; });
        rep.press();
        rep.cancel();
        clock.advance(1s);
        QCOMPARE(n, 2);
    }

    void selectionLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // empty: no link
        QTest::newRow("an address") << "https://example.com/a?b=c"
                                    << "https://example.com/a?b=c";
        QTest::newRow("spaces around") << "  http://example.com/x \n"
                                       << "http://example.com/x";
        QTest::newRow("with a port") << "http://localhost:8080/"
                                     << "http://localhost:8080/";
        QTest::newRow("a file name") << "notes.txt"
                                     << "";
        QTest::newRow("address followed by words") << "https://example.com and more"
                                                   << "";
        QTest::newRow("spaces inside") << "https://exa mple.com"
                                       << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("javascript after http text") << "http://javascript:alert(1)"
                                                    << "";
        QTest::newRow("user info") << "https://user:pw@example.com/"
                                   << "";
        QTest::newRow("user only") << "https://user@example.com/"
                                   << "";
        QTest::newRow("no host") << "https:///path"
                                 << "";
        QTest::newRow("unparsable") << "http://[::1"
                                    << "";
        QTest::newRow("bad percent") << "http://example.com/%zz"
                                     << "";
        QTest::newRow("ftp") << "ftp://example.com/"
                             << "";
        QTest::newRow("upper-case scheme is not matched") << "HTTPS://example.com"
                                                          << "";
    }
    void selectionLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        const auto link = termpane::selectionLink(text);
        QCOMPARE(link ? link->toString() : QString(), url);
    }

    void urlSpan_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("start"); // -1: none
        QTest::addColumn<int>("end");
        const QString sentence = "see https://example.com/a.";
        QTest::newRow("full stop dropped") << sentence << 4 << 26 << 4 << 25;
        QTest::newRow("question mark dropped") << "ok? https://x.org/?!" << 5 << 8 << 4 << 18;
        QTest::newRow("comma in path") << "at https://x.org/a,b end" << 3 << 18 << 3 << 20;
        QTest::newRow("in parentheses") << "(https://x.org/p)" << 1 << 16 << 1 << 16;
        QTest::newRow("outside") << "word https://x.org" << 0 << 3 << -1 << -1;
        QTest::newRow("box drawing ends it") << "│https://x.org│" << 1 << 2 << 1 << 14;
    }
    void urlSpan()
    {
        QFETCH(QString, line);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, start);
        QFETCH(int, end);
        const auto span = urlSpanAt(line, from, to);
        QCOMPARE(span ? span->first : -1, start);
        QCOMPARE(span ? span->second : -1, end);
    }

    void separators()
    {
        const QString s = qzWordSeparators();
        for (QChar c : QStringLiteral(" \t\"'`()[]{}<>,;|\u2502\u2503"))
            QVERIFY2(s.contains(c), qPrintable(QString(c)));
        for (QChar c : QStringLiteral(".:-/\\*+"))
            QVERIFY2(!s.contains(c), qPrintable(QString(c)));
    }

    void dropped()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath("a.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello");
        f.close();
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QStringList messages;
        const auto items =
            droppedItems({QUrl::fromLocalFile(dir.filePath("a.txt")), QUrl::fromLocalFile(dir.filePath("sub")),
                          QUrl("https://example.com/x.png"), QUrl::fromLocalFile(dir.filePath("sub") + "/")},
                         [&](const QString &m) { messages << m; });
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().name, QStringLiteral("a.txt"));
        QCOMPARE(messages, QStringList({"sub is a folder", "sub is a folder"}));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestInputRules)
#include "tst_input_rules.moc"
