#include "common/test_main.h"
#include "core/agent/ask_reply.h"

#include <QtTest>

using namespace quenmar;

Q_DECLARE_METATYPE(quenmar::AskReply)

namespace {

QString showBytes(const QList<QByteArray> &chunks)
{
    QStringList parts;
    for (const QByteArray &c : chunks) {
        QString s = QString::fromUtf8(c);
        s.replace(QChar(0x1b), QStringLiteral("<ESC>"));
        s.replace(QChar(0x0d), QStringLiteral("<CR>"));
        s.replace(QChar(0x0a), QStringLiteral("<LF>"));
        s.replace(QChar(0x09), QStringLiteral("<TAB>"));
        parts << s;
    }
    return parts.join(QStringLiteral(" , "));
}

Ask ask(AskKind kind, const QString &text = QStringLiteral("Proceed?"), std::optional<QString> tool = std::nullopt)
{
    return Ask{kind, text, std::move(tool), 0};
}

QString repeated(const QString &unit, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

} // namespace

class TestAskReply final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chunks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<AskReply>("reply");
        QTest::addColumn<QString>("expected");

        const int perm = int(AskKind::permission), input = int(AskKind::input), done = int(AskKind::done);
        QTest::newRow("allow") << perm << AskReply(AskAllow{}) << "<CR>";
        QTest::newRow("deny") << perm << AskReply(AskDeny{}) << "<ESC>";
        QTest::newRow("yes") << input << AskReply(AskYes{}) << "yes , <CR>";
        QTest::newRow("no") << done << AskReply(AskNo{}) << "no , <CR>";
        QTest::newRow("text for input") << input << AskReply(AskText{"  use the\r\n\r\nsecond one \n"})
                                        << "use the second one , <CR>";
        QTest::newRow("text for permission")
            << perm << AskReply(AskText{"no,\ninstead run tests"}) << "<ESC> , no, instead run tests , <CR>";
        QTest::newRow("text for done") << done << AskReply(AskText{"continue"}) << "continue , <CR>";
        QTest::newRow("only breaks and spaces") << input << AskReply(AskText{" \r\n \n "}) << "";
        QTest::newRow("empty text") << perm << AskReply(AskText{""}) << "";
        QTest::newRow("escape sequence dropped") << input << AskReply(AskText{"ok\x1b[2J\x03 go"}) << "ok[2J go , <CR>";
        QTest::newRow("tab kept") << input << AskReply(AskText{"a\tb"}) << "a<TAB>b , <CR>";
        QTest::newRow("DEL and C1 dropped")
            << input << AskReply(AskText{QString::fromUtf8("o\x7fk\u009b2J")}) << "ok2J , <CR>";
        QTest::newRow("only controls") << input << AskReply(AskText{"\x1b\x1b\x04"}) << "";
        QTest::newRow("multi-byte") << input << AskReply(AskText{QString::fromUtf8("gr\u00fc\u00df \U0001F44D")})
                                    << QString::fromUtf8("gr\u00fc\u00df \U0001F44D , <CR>");
    }
    void chunks()
    {
        QFETCH(int, kind);
        QFETCH(AskReply, reply);
        QFETCH(QString, expected);
        QCOMPARE(showBytes(replyChunks(ask(AskKind(kind)), reply)), expected);
    }

    void chunkBytesAreExact()
    {
        // The markers are single bytes, not their printable forms.
        QCOMPARE(replyChunks(ask(AskKind::permission), AskDeny{}), QList<QByteArray>{QByteArray(1, 27)});
        QCOMPARE(replyChunks(ask(AskKind::permission), AskAllow{}), QList<QByteArray>{QByteArray(1, 13)});
        QCOMPARE(replyChunks(ask(AskKind::permission), AskText{QString::fromUtf8("\u00e9")}),
                 (QList<QByteArray>{QByteArray(1, 27), QByteArray("\xc3\xa9"), QByteArray(1, 13)}));
    }

    void line_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("expected");

        const int perm = int(AskKind::permission), input = int(AskKind::input);
        const QString a140 = repeated("a", 140);
        const QString smile = QString::fromUtf8("\U0001F600");
        const QString ell = QString::fromUtf8("\u2026");
        QTest::newRow("collapsed") << input << " Which\n\n file?\t "
                                   << ""
                                   << "Which file?";
        QTest::newRow("tool prefix") << perm << "rm -rf build"
                                     << "Bash"
                                     << "Bash: rm -rf build";
        QTest::newRow("tool ignored for input") << input << "x"
                                                << "Bash"
                                                << "x";
        QTest::newRow("140 whole") << input << a140 << "" << a140;
        QTest::newRow("141 cut") << input << a140 + "b"
                                 << "" << repeated("a", 139) + ell;
        QTest::newRow("prefix counts") << perm << repeated("b", 135) << "Edit"
                                       << "Edit: " + repeated("b", 133) + ell;
        QTest::newRow("astral counted as one") << input << repeated(smile, 140) << "" << repeated(smile, 140);
        QTest::newRow("astral cut whole") << input << repeated(smile, 141) << "" << repeated(smile, 139) + ell;
    }
    void line()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, tool);
        QFETCH(QString, expected);
        QCOMPARE(askLine(ask(AskKind(kind), text, tool.isEmpty() ? std::nullopt : std::optional(tool))), expected);
    }

    void heading_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("expected");
        QTest::newRow("done") << int(AskKind::done) << ""
                              << "Stopped and said";
        QTest::newRow("input") << int(AskKind::input) << "Bash"
                               << "Is waiting for your input";
        QTest::newRow("permission") << int(AskKind::permission) << ""
                                    << "Wants your permission";
        QTest::newRow("bash") << int(AskKind::permission) << "Bash"
                              << "Wants to run a command";
        QTest::newRow("other tool") << int(AskKind::permission) << "WebFetch"
                                    << "Wants to use WebFetch";
        QTest::newRow("bash case") << int(AskKind::permission) << "bash"
                                   << "Wants to use bash";
    }
    void heading()
    {
        QFETCH(int, kind);
        QFETCH(QString, tool);
        QFETCH(QString, expected);
        QCOMPARE(askHeading(ask(AskKind(kind), "x", tool.isEmpty() ? std::nullopt : std::optional(tool))), expected);
    }

    void age_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("future") << qint64(-60000) << "just now";
        QTest::newRow("0") << qint64(0) << "just now";
        QTest::newRow("44.999s") << qint64(44999) << "just now";
        QTest::newRow("45s") << qint64(45000) << "1m";
        QTest::newRow("59s") << qint64(59000) << "1m";
        QTest::newRow("60s") << qint64(60000) << "1m";
        QTest::newRow("119s") << qint64(119000) << "1m";
        QTest::newRow("120s") << qint64(120000) << "2m";
        QTest::newRow("59m59s") << qint64(3599000) << "59m";
        QTest::newRow("1h") << qint64(3600000) << "1h";
        QTest::newRow("23h59m") << qint64((23 * 60 + 59) * 60000LL) << "23h";
        QTest::newRow("24h") << qint64(24 * 3600000LL) << "1d";
        QTest::newRow("9d") << qint64(9 * 24 * 3600000LL + 5) << "9d";
    }
    void age()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, expected);
        const int64_t now = 1'800'000'000'000;
        QCOMPARE(askAge(now - elapsedMs, now), expected);
    }
    void ageExtremes()
    {
        QCOMPARE(askAge(INT64_MIN, INT64_MAX), QStringLiteral("213503982334d"));
        QCOMPARE(askAge(INT64_MAX, INT64_MIN), QStringLiteral("just now"));
    }

    void launches_data()
    {
        QTest::addColumn<QStringList>("agents");
        QTest::addColumn<QString>("expected"); // id=label=command per row, "; " between

        const QString claude = QStringLiteral("claude=claude=claude; claude-skip=")
            + QString::fromUtf8("claude \u00b7 skip permissions")
            + QStringLiteral("=claude --dangerously-skip-permissions");
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("unknown ignored") << QStringList{"aider", "Claude"} << "";
        QTest::newRow("claude") << QStringList{"claude"} << claude;
        QTest::newRow("codex") << QStringList{"codex"} << "codex=codex=codex";
        QTest::newRow("claude first") << QStringList{"codex", "gemini", "claude"} << claude + "; codex=codex=codex";
    }
    void launches()
    {
        QFETCH(QStringList, agents);
        QFETCH(QString, expected);
        QStringList rows;
        for (const AgentLaunch &l : agentLaunches(agents))
            rows << l.id + '=' + l.label + '=' + l.command;
        QCOMPARE(rows.join(QStringLiteral("; ")), expected);
    }

    void launchBytes()
    {
        QCOMPARE(launchInput(QStringLiteral("claude --dangerously-skip-permissions")),
                 QByteArray("claude --dangerously-skip-permissions\r"));
        QCOMPARE(launchInput(QString::fromUtf8("echo \u00e9")), QByteArray("echo \xc3\xa9\r"));
    }

    void yesNo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("yesNo");
        QTest::newRow("plain question") << "Shall I commit the change?" << true;
        QTest::newRow("trailing blanks") << "Shall I commit?  \n " << true;
        QTest::newRow("no question mark") << "I committed the change." << false;
        QTest::newRow("question mark inside") << "Is it fine? I think so." << false;
        QTest::newRow("choice with or") << "Done. Should I push or wait?" << false;
        QTest::newRow("OR in capitals") << "Push OR wait?" << false;
        QTest::newRow("or only in an earlier sentence") << "Push or wait. Shall I go on?" << true;
        QTest::newRow("or inside a word") << "Is the author right? Shall I order it?" << true;
        QTest::newRow("earlier sentence after a line break") << "Tea or coffee\nShall I go on?" << true;
        QTest::newRow("mark without space does not split") << "Push it. Use v1.or later?" << false;
        QTest::newRow("last sentence after a question") << "Ready? Should I merge or rebase?" << false;
        QTest::newRow("just a question mark") << "?" << true;
        QTest::newRow("empty") << "" << false;
    }
    void yesNo()
    {
        QFETCH(QString, text);
        QFETCH(bool, yesNo);
        QCOMPARE(readsAsYesNo(text), yesNo);
    }

    void buttons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canReply");
        QTest::addColumn<QString>("buttons"); // text:key:primary:label, joined by "|"
        const QString allowDeny = QStringLiteral("Allow:ask-allow:1:Allowed|Deny:ask-deny:0:Denied");
        const QString yesNo = QStringLiteral("Yes:ask-yes:1:You said yes|No:ask-no:0:You said no");
        QTest::newRow("permission") << int(AskKind::permission) << "rm -rf build" << false << allowDeny;
        QTest::newRow("permission with reply")
            << int(AskKind::permission) << "" << true << allowDeny + QStringLiteral("|Reply:ask-reply:0:Sent");
        QTest::newRow("done yes/no") << int(AskKind::done) << "Shall I push?" << false << yesNo;
        QTest::newRow("done yes/no with reply")
            << int(AskKind::done) << "Shall I push?" << true << yesNo + QStringLiteral("|Reply:ask-reply:0:Sent");
        QTest::newRow("done with a choice")
            << int(AskKind::done) << "Push or wait?" << true << "Reply:ask-reply:1:Sent";
        QTest::newRow("done statement") << int(AskKind::done) << "All done." << true << "Reply:ask-reply:1:Sent";
        QTest::newRow("input question reads yes/no but gets reply only")
            << int(AskKind::input) << "Shall I push?" << true << "Reply:ask-reply:1:Sent";
        QTest::newRow("input without reply") << int(AskKind::input) << "Name?" << false << "";
    }
    void buttons()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, canReply);
        QFETCH(QString, buttons);
        QStringList got;
        for (const AskButton &b : askButtons(Ask{AskKind(kind), text, std::nullopt, 0}, canReply)) {
            got << QStringLiteral("%1:%2:%3:%4")
                       .arg(b.text, b.key, b.primary ? QStringLiteral("1") : QStringLiteral("0"), b.sentLabel);
            // Every button but Reply sends a fixed answer.
            QCOMPARE(askButtonReply(b.action).has_value(), b.action != AskButton::Action::reply);
        }
        QCOMPARE(got.join(QLatin1Char('|')), buttons);
    }

    void buttonAnswers()
    {
        using A = AskButton::Action;
        const Ask permission = ask(AskKind::permission);
        const Ask done = ask(AskKind::done, QStringLiteral("Shall I?"));
        QCOMPARE(showBytes(replyChunks(permission, *askButtonReply(A::allow))), QStringLiteral("<CR>"));
        QCOMPARE(showBytes(replyChunks(permission, *askButtonReply(A::deny))), QStringLiteral("<ESC>"));
        QCOMPARE(showBytes(replyChunks(done, *askButtonReply(A::yes))), QStringLiteral("yes , <CR>"));
        QCOMPARE(showBytes(replyChunks(done, *askButtonReply(A::no))), QStringLiteral("no , <CR>"));
    }

    void needsYou_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("one") << 1 << "1 agent\nneeds you.";
        QTest::newRow("three") << 3 << "3 agents\nneed you.";
        QTest::newRow("zero") << 0 << "0 agents\nneed you.";
    }
    void needsYou()
    {
        QFETCH(int, count);
        QFETCH(QString, sentence);
        QCOMPARE(needsYouSentence(count), sentence);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestAskReply)
#include "tst_ask_reply.moc"
