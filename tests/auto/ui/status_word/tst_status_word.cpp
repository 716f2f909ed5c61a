// The status vocabulary: the word and the look of the mark for every status.

#include "common/test_main.h"
#include "ui/logic/status_word.h"

#include <QTest>

using namespace quenmar;

Q_DECLARE_METATYPE(quenmar::SessionStatus)

class TestStatusWord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void words_data()
    {
        QTest::addColumn<SessionStatus>("status");
        QTest::addColumn<bool>("shell");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("stamp");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("role");
        QTest::newRow("waiting") << SessionStatus::waiting << false << "needs you" << true << false << "";
        QTest::newRow("waiting shell") << SessionStatus::waiting << true << "needs you" << true << false << "";
        QTest::newRow("running shell") << SessionStatus::running << true << "shell" << false << false << "fgSoft";
        QTest::newRow("running agent") << SessionStatus::running << false << "working" << false << true << "ok";
        QTest::newRow("done") << SessionStatus::done << false << "finished" << false << false << "fgSoft";
        QTest::newRow("done shell") << SessionStatus::done << true << "finished" << false << false << "fgSoft";
        QTest::newRow("crashed") << SessionStatus::crashed << false << "crashed" << false << true << "dangerText";
        QTest::newRow("crashed shell") << SessionStatus::crashed << true << "crashed" << false << true << "dangerText";
    }

    void words()
    {
        QFETCH(SessionStatus, status);
        QFETCH(bool, shell);
        QFETCH(QString, word);
        QFETCH(bool, stamp);
        QFETCH(bool, filled);
        QFETCH(QString, role);
        QCOMPARE(StatusWord::word(status, shell), word);
        QCOMPARE(StatusWord::look(status, shell), (StatusLook{stamp, filled, role}));
    }

    // The shell flag comes from the view: only a running session without hooks reads "shell".
    void shellFlagFromTheView()
    {
        const SessionView bare(QStringLiteral("s1"), QStringLiteral("bash"), QString(), 1, SessionStatus::running,
                               QStringLiteral("none"));
        const SessionView hooked(QStringLiteral("s2"), QStringLiteral("claude"), QString(), 2, SessionStatus::running,
                                 QStringLiteral("claude"));
        QCOMPARE(StatusWord::word(bare.status(), bare.unmonitored()), QStringLiteral("shell"));
        QCOMPARE(StatusWord::word(hooked.status(), hooked.unmonitored()), QStringLiteral("working"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestStatusWord)
#include "tst_status_word.moc"
