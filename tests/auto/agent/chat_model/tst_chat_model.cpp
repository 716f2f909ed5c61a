#include "common/test_main.h"
#include "core/agent/chat_model.h"
#include "core/text/text_rules.h"
#include "core/wire/strict_json.h"

#include <QtTest>

using namespace quenmar;

Q_DECLARE_METATYPE(quenmar::ChatMsg)

namespace {

// "n:role:text" per message, joined by " | ".
QString describe(const QList<ChatMsg> &msgs)
{
    QStringList parts;
    for (const ChatMsg &m : msgs)
        parts << QStringLiteral("%1:%2:%3").arg(m.n).arg(m.role == ChatRole::user ? "u" : "a", m.text);
    return parts.join(QStringLiteral(" | "));
}

ChatMsg logMsg(int64_t n, ChatRole role, const QString &text)
{
    ChatMsg m;
    m.n = n;
    m.role = role;
    m.text = text;
    return m;
}

ChatMsg localMsg(int64_t localId, int64_t afterN, const QString &text, ChatDelivery delivery = ChatDelivery::sending,
                 QStringList attachments = {}, ChatRole role = ChatRole::user)
{
    ChatMsg m;
    m.role = role;
    m.text = text;
    m.delivery = delivery;
    m.afterN = afterN;
    m.localId = localId;
    m.attachments = std::move(attachments);
    return m;
}

// "L<n>" for a log message, "m<localId>" for a local one.
QString order(const QList<ChatMsg> &msgs)
{
    QStringList parts;
    for (const ChatMsg &m : msgs)
        parts << (m.localId ? QStringLiteral("m%1").arg(m.localId) : QStringLiteral("L%1").arg(m.n));
    return parts.join(QLatin1Char(' '));
}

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

QString repeated(const QString &unit, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (s.at(i).isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestChatModel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromJson_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("expected"); // "none" or n/role/text/steps/did/at

        QTest::newRow("full")
            << R"({"role":"agent","n":3,"text":"hi","steps":2,"did":["Read a","Edit b"],"at":1700000000123})"
            << "3/agent/hi/2/Read a;Edit b/1700000000123";
        QTest::newRow("fractions truncated") << R"({"role":"user","n":4.9,"text":"x","steps":2.7,"at":5.5})"
                                             << "4/user/x/2//5";
        QTest::newRow("defaults") << R"({"role":"user","n":1,"text":""})"
                                  << "1/user//0//0";
        QTest::newRow("did keeps strings only") << R"({"role":"agent","n":2,"text":"t","did":["a",1,null,"b"]})"
                                                << "2/agent/t/0/a;b/0";
        QTest::newRow("mistyped optionals ignored")
            << R"({"role":"agent","n":2,"text":"t","steps":"9","did":"x","at":"1"})"
            << "2/agent/t/0//0";
        QTest::newRow("role other") << R"({"role":"system","n":1,"text":"x"})"
                                    << "none";
        QTest::newRow("role case") << R"({"role":"User","n":1,"text":"x"})"
                                   << "none";
        QTest::newRow("n zero") << R"({"role":"user","n":0,"text":"x"})"
                                << "none";
        QTest::newRow("n below one") << R"({"role":"user","n":0.99,"text":"x"})"
                                     << "none";
        QTest::newRow("n string") << R"({"role":"user","n":"1","text":"x"})"
                                  << "none";
        QTest::newRow("n huge") << R"({"role":"user","n":1e300,"text":"x"})"
                                << "none";
        QTest::newRow("text number") << R"({"role":"user","n":1,"text":5})"
                                     << "none";
        QTest::newRow("text missing") << R"({"role":"user","n":1})"
                                      << "none";
        QTest::newRow("not an object") << R"([1,2])"
                                       << "none";
    }
    void fromJson()
    {
        QFETCH(QString, element);
        QFETCH(QString, expected);
        const auto msg = ChatMsg::fromJson(wire::parse(element.toUtf8()));
        if (expected == QLatin1String("none")) {
            QVERIFY(!msg);
            return;
        }
        QVERIFY(msg);
        const QString got = QStringLiteral("%1/%2/%3/%4/%5/%6")
                                .arg(msg->n)
                                .arg(msg->role == ChatRole::user ? "user" : "agent", msg->text)
                                .arg(msg->steps)
                                .arg(msg->did.join(QLatin1Char(';')))
                                .arg(msg->at);
        QCOMPARE(got, expected);
        QVERIFY(!msg->delivery);
        QCOMPARE(msg->afterN, 0);
        QCOMPARE(msg->localId, 0);
        QVERIFY(msg->attachments.isEmpty());
    }

    void applyWire_data()
    {
        QTest::addColumn<QString>("current"); // a wire applied to nothing first, or "none"
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("expected");

        const QString base =
            R"({"full":true,"msgs":[{"role":"user","n":4,"text":"four"},{"role":"agent","n":5,"text":"five"},{"role":"agent","n":7,"text":"seven"}]})";
        QTest::newRow("full empty keeps all") << base << R"({"full":true,"msgs":[]})"
                                              << "4:u:four | 5:a:five | 7:a:seven";
        QTest::newRow("full replaces up to its newest")
            << base
            << R"({"full":true,"msgs":[{"role":"agent","n":5,"text":"FIVE"},{"role":"user","n":6,"text":"six"}]})"
            << "5:a:FIVE | 6:u:six | 7:a:seven";
        QTest::newRow("delta replaces same number")
            << base << R"({"msgs":[{"role":"agent","n":5,"text":"five and more"}]})"
            << "4:u:four | 5:a:five and more | 7:a:seven";
        QTest::newRow("delta adds in number order")
            << base
            << R"({"full":false,"msgs":[{"role":"user","n":6,"text":"six"},{"role":"user","n":1,"text":"one"}]})"
            << "1:u:one | 4:u:four | 5:a:five | 6:u:six | 7:a:seven";
        QTest::newRow("full must be the value true")
            << base << R"({"full":"true","msgs":[{"role":"user","n":4,"text":"4"}]})"
            << "4:u:4 | 5:a:five | 7:a:seven";
        QTest::newRow("bad elements skipped, good applied")
            << base
            << R"({"msgs":[{"role":"bot","n":8,"text":"x"},{"role":"user","n":0,"text":"x"},{"role":"user","n":9,"text":3},{"role":"user","n":10,"text":"ten"}]})"
            << "4:u:four | 5:a:five | 7:a:seven | 10:u:ten";
        QTest::newRow("msgs not a list") << base << R"({"full":true,"msgs":{"n":1}})"
                                         << "4:u:four | 5:a:five | 7:a:seven";
        QTest::newRow("wire not an object keeps current") << base << R"("nope")"
                                                          << "4:u:four | 5:a:five | 7:a:seven";
        QTest::newRow("nothing and not an object") << "none"
                                                   << R"([1])"
                                                   << "";
        QTest::newRow("first snapshot sorted")
            << "none"
            << R"({"full":true,"msgs":[{"role":"agent","n":2,"text":"b"},{"role":"user","n":1,"text":"a"}]})"
            << "1:u:a | 2:a:b";
    }
    void applyWire()
    {
        QFETCH(QString, current);
        QFETCH(QString, update);
        QFETCH(QString, expected);
        std::optional<QList<ChatMsg>> now;
        if (current != QLatin1String("none"))
            now = applyChatWire(std::nullopt, wire::parse(current.toUtf8()));
        QCOMPARE(describe(applyChatWire(now, wire::parse(update.toUtf8()))), expected);
    }

    void timeline_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QList<ChatMsg>>("log");
        QTest::addColumn<QList<ChatMsg>>("local");
        QTest::addColumn<QString>("expected");

        using R = ChatRole;
        const QList<ChatMsg> log = {logMsg(1, R::user, "hello"), logMsg(2, R::agent, "hi"), logMsg(3, R::user, "do it"),
                                    logMsg(4, R::user, "do it"), logMsg(5, R::agent, "done")};
        const ChatMsg note = localMsg(9, 0, "question?", ChatDelivery::sent, {}, R::agent);

        QTest::newRow("unsupported shows local only")
            << false << true << log << QList<ChatMsg>{localMsg(1, 0, "hello"), note} << "m1 m9";
        QTest::newRow("no log yet shows local only")
            << true << false << QList<ChatMsg>{} << QList<ChatMsg>{localMsg(1, 0, "x"), note} << "m1 m9";
        QTest::newRow("confirmed local dropped, agent note dropped")
            << true << true << log << QList<ChatMsg>{localMsg(1, 0, "hello"), note} << "L1 L2 L3 L4 L5";
        QTest::newRow("white space normalised")
            << true << true << log << QList<ChatMsg>{localMsg(1, 2, QString::fromUtf8("  do\u00a0\n it "))}
            << "L1 L2 L3 L4 L5";
        QTest::newRow("two locals claim two log copies")
            << true << true << log << QList<ChatMsg>{localMsg(1, 2, "do it"), localMsg(2, 2, "do it")}
            << "L1 L2 L3 L4 L5";
        QTest::newRow("only copy after afterN claimed once")
            << true << true << log << QList<ChatMsg>{localMsg(1, 3, "do it"), localMsg(2, 3, "do it")}
            << "L1 L2 L3 m2 L4 L5";
        QTest::newRow("log at or before afterN does not confirm")
            << true << true << log << QList<ChatMsg>{localMsg(1, 5, "hello")} << "L1 L2 L3 L4 L5 m1";
        QTest::newRow("failed stays despite a match")
            << true << true << log << QList<ChatMsg>{localMsg(1, 0, "hello", ChatDelivery::failed)}
            << "L1 L2 L3 L4 L5 m1";
        QTest::newRow("anchored after its log message, floating last")
            << true << true << log
            << QList<ChatMsg>{localMsg(1, 0, "float"), localMsg(2, 2, "after two"), localMsg(3, 4, "after four")}
            << "L1 L2 m2 L3 L4 m3 L5 m1";
        QTest::newRow("anchored before the first log message")
            << true << true << QList<ChatMsg>{logMsg(5, R::agent, "five"), logMsg(6, R::agent, "six")}
            << QList<ChatMsg>{localMsg(1, 3, "early"), localMsg(2, 5, "mid"), localMsg(3, 9, "late")}
            << "m1 L5 m2 L6 m3";
        QTest::newRow("empty log keeps anchored then floating")
            << true << true << QList<ChatMsg>{} << QList<ChatMsg>{localMsg(1, 0, "f"), localMsg(2, 3, "a")} << "m2 m1";
        QTest::newRow("attachments confirmed by containing text")
            << true << true << QList<ChatMsg>{logMsg(1, R::user, "/home/u/.up/up-17-abcdef.png look at this")}
            << QList<ChatMsg>{localMsg(1, 0, "look at this", ChatDelivery::sent, {"/home/u/.up/up-17-abcdef.png"})}
            << "L1";
        QTest::newRow("without attachments containment is not enough")
            << true << true << QList<ChatMsg>{logMsg(1, R::user, "x look at this")}
            << QList<ChatMsg>{localMsg(1, 0, "look at this")} << "L1 m1";
        QTest::newRow("agent log message never confirms") << true << true << QList<ChatMsg>{logMsg(1, R::agent, "same")}
                                                          << QList<ChatMsg>{localMsg(1, 0, "same")} << "L1 m1";
    }
    void timeline()
    {
        QFETCH(bool, supported);
        QFETCH(bool, loaded);
        QFETCH(QList<ChatMsg>, log);
        QFETCH(QList<ChatMsg>, local);
        QFETCH(QString, expected);
        ChatState state{supported, loaded ? std::optional(log) : std::nullopt};
        QCOMPARE(order(chatTimeline(state, local)), expected);
    }

    void chunks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("attachments");
        QTest::addColumn<bool>("escapeFirst");
        QTest::addColumn<QString>("expected");

        QTest::newRow("one line") << "  hello  " << QStringList() << false << "hello , <CR>";
        QTest::newRow("escape first") << "yes" << QStringList() << true << "<ESC> , yes , <CR>";
        QTest::newRow("CR LF becomes LF in a paste")
            << "one\r\ntwo" << QStringList() << false << "<ESC>[200~one<LF>two<ESC>[201~ , <CR>";
        QTest::newRow("lone CR becomes LF") << "a\rb" << QStringList() << false << "<ESC>[200~a<LF>b<ESC>[201~ , <CR>";
        QTest::newRow("white space with an attachment") << " \n\t " << QStringList{"/h/up-1-abcdef.png"} << false
                                                        << "<ESC>[200~/h/up-1-abcdef.png <ESC>[201~ , <CR>";
        QTest::newRow("attachments then text")
            << "see" << QStringList{"/h/up-1-abcdef.png", "/h/img-2-012345.jpg"} << true
            << "<ESC> , <ESC>[200~/h/up-1-abcdef.png <ESC>[201~ , <ESC>[200~/h/img-2-012345.jpg <ESC>[201~ , see , "
               "<CR>";
        QTest::newRow("nothing") << " \r\n " << QStringList() << true << "";
        QTest::newRow("paste end marker cannot escape") << "a\x1b[201~\nrm -rf ~\x1b[200~" << QStringList() << false
                                                        << "<ESC>[200~a[201~<LF>rm -rf ~[200~<ESC>[201~ , <CR>";
        QTest::newRow("controls dropped, tab kept")
            << QString::fromUtf8("a\x01\x07\tb\x7f") << QStringList() << false << QString::fromUtf8("a<TAB>b , <CR>");
        QTest::newRow("eight-bit CSI cannot end the paste")
            << QString::fromUtf8("a\u009b201~\nb\u0085") << QStringList() << false
            << QString::fromUtf8("<ESC>[200~a201~<LF>b<ESC>[201~ , <CR>");
        QTest::newRow("only controls is nothing") << "\x1b\x03" << QStringList() << false << "";
        QTest::newRow("path controls dropped")
            << "" << QStringList{"/h/x\x1b[201~y"} << false << "<ESC>[200~/h/x[201~y <ESC>[201~ , <CR>";
        QTest::newRow("multi-byte kept") << QString::fromUtf8("caf\u00e9 \U0001F600") << QStringList() << false
                                         << QString::fromUtf8("caf\u00e9 \U0001F600 , <CR>");
    }
    void chunks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, attachments);
        QFETCH(bool, escapeFirst);
        QFETCH(QString, expected);
        QCOMPARE(showBytes(chatChunks(text, attachments, escapeFirst)), expected);
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("extensions");
        QTest::addColumn<QString>("rest");

        QTest::newRow("none, text untouched") << "a  b\t\tc "
                                              << ""
                                              << "a  b\t\tc ";
        QTest::newRow("only a path") << "/home/u/.q/up-1712-0a1b2c.png"
                                     << "png"
                                     << "";
        QTest::newRow("path in text, spaces squeezed") << "look  /tmp/x/img-1-abcdef.jpg  here\t \tnow\tend"
                                                       << "jpg"
                                                       << "look here now\tend";
        QTest::newRow("quoted paths") << "'/a/b/up-1-abcdef.pdf' and \"/c/up-22-012345.txt\""
                                      << "pdf,txt"
                                      << "and";
        QTest::newRow("line feed kept") << "x\n/a/up-1-abcdef.png\ny"
                                        << "png"
                                        << "x\n\ny";
        QTest::newRow("not after white space") << "x/a/up-1-abcdef.png"
                                               << ""
                                               << "x/a/up-1-abcdef.png";
        QTest::newRow("needs a directory") << "/up-1-abcdef.png"
                                           << ""
                                           << "/up-1-abcdef.png";
        QTest::newRow("upper-case hex refused") << "/a/up-1-ABCDEF.png"
                                                << ""
                                                << "/a/up-1-ABCDEF.png";
        QTest::newRow("five hex digits refused") << "/a/up-1-abcde.png"
                                                 << ""
                                                 << "/a/up-1-abcde.png";
        QTest::newRow("no digits refused") << "/a/up--abcdef.png"
                                           << ""
                                           << "/a/up--abcdef.png";
        QTest::newRow("other prefix refused") << "/a/dl-1-abcdef.png"
                                              << ""
                                              << "/a/dl-1-abcdef.png";
        QTest::newRow("extension at most eight") << "/a/up-1-abcdef.abcdefghij"
                                                 << "abcdefgh"
                                                 << "ij";
        QTest::newRow("trailing punctuation stays") << "/a/up-1-abcdef.png, ok"
                                                    << "png"
                                                    << ", ok";
        QTest::newRow("shortest directory run") << "/a/up-1-abcdef.png/b/up-2-abcdef.gif"
                                                << "png"
                                                << "/b/up-2-abcdef.gif";
        QTest::newRow("unicode space counts")
            << QString::fromUtf8("a\u3000/a/up-1-abcdef.png") << "png" << QString::fromUtf8("a");
        QTest::newRow("path with a space is not one") << "/a b/up-1-abcdef.png"
                                                      << ""
                                                      << "/a b/up-1-abcdef.png";
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QString, extensions);
        QFETCH(QString, rest);
        const SplitText got = splitAttachments(text);
        QCOMPARE(got.extensions.join(QLatin1Char(',')), extensions);
        QCOMPARE(got.text, rest);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("label");
        QTest::newRow("png") << "png"
                             << "Image";
        QTest::newRow("JPEG") << "JPEG"
                              << "Image";
        QTest::newRow("heic") << "heic"
                              << "Image";
        QTest::newRow("pdf") << "pdf"
                             << ".pdf file";
        QTest::newRow("TXT") << "TXT"
                             << ".txt file";
        QTest::newRow("svg") << "svg"
                             << ".svg file";
    }
    void labels()
    {
        QFETCH(QString, extension);
        QFETCH(QString, label);
        QCOMPARE(attachmentLabel(extension), label);
    }

    void preview_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("preview");

        QTest::newRow("plain") << "hello   world\n"
                               << "hello world";
        QTest::newRow("only an image path") << "/h/.q/up-1-abcdef.png"
                                            << "Image";
        QTest::newRow("upper-case extension is text") << "/h/.q/up-1-abcdef.PDF"
                                                      << "/h/.q/up-1-abcdef.PDF";
        QTest::newRow("one pdf") << "/h/.q/up-1-abcdef.pdf"
                                 << ".pdf file";
        QTest::newRow("two files") << "/h/up-1-abcdef.pdf /h/img-2-abcdef.png"
                                   << "2 files";
        QTest::newRow("image marker") << "[Image #1]"
                                      << "Image";
        QTest::newRow("marker and file") << "[Image #1] /h/up-1-abcdef.zip"
                                         << "2 files";
        QTest::newRow("marker removed from text") << "[Image #12]   what is this"
                                                  << "what is this";
        QTest::newRow("fenced code") << "```sh\nls -la\necho hi\n```"
                                     << "ls -la echo hi";
        QTest::newRow("block markers") << "# Title\n> quote\n- item\n* star\n+ plus\n12. num\n3) paren"
                                       << "Title quote item star plus num paren";
        QTest::newRow("seven hashes stay") << "####### x"
                                           << "####### x";
        QTest::newRow("marker needs white space") << "-x\n1.5 apples"
                                                  << "-x 1.5 apples";
        QTest::newRow("only one marker removed") << "- - nested"
                                                 << "- nested";
        QTest::newRow("emphasis and code marks") << "**bold** __under__ `code` *one*"
                                                 << "bold under code *one*";
        QTest::newRow("empty") << "  \n \n"
                               << "";
    }
    void preview()
    {
        QFETCH(QString, text);
        QFETCH(QString, preview);
        QCOMPARE(chatPreview(text), preview);
    }

    void clock_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("expected");
        const QDate today(2026, 3, 4);
        QTest::newRow("same day") << QDateTime(today, QTime(9, 5)) << "09:05";
        QTest::newRow("same day late") << QDateTime(today, QTime(23, 59, 59)) << "23:59";
        QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(9, 5)) << "3 Mar 09:05";
        QTest::newRow("new year") << QDateTime(QDate(2025, 1, 1), QTime(0, 0)) << "1 Jan 00:00";
        QTest::newRow("tomorrow") << QDateTime(today.addDays(1), QTime(13, 7)) << "5 Mar 13:07";
        QTest::newRow("december") << QDateTime(QDate(2025, 12, 25), QTime(18, 30)) << "25 Dec 18:30";
    }
    void clock()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 4), QTime(15, 0));
        QCOMPARE(chatClock(at.toMSecsSinceEpoch(), now), expected);
    }
    void clockUnknown()
    {
        const QDateTime now(QDate(2026, 3, 4), QTime(15, 0));
        QCOMPARE(chatClock(0, now), QString());
        QCOMPARE(chatClock(-5, now), QString());
    }

    void chatKeyJoins() { QCOMPARE(chatKey(QStringLiteral("m-1"), QStringLiteral("s-2")), QStringLiteral("m-1|s-2")); }

    void viewMode_data()
    {
        QTest::addColumn<int>("status"); // -1: no view
        QTest::addColumn<QString>("hooks");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<int>("chosen"); // -1 none, 0 chat, 1 terminal
        QTest::addColumn<bool>("canChat");
        QTest::addColumn<int>("mode");

        const int run = int(SessionStatus::running), wait = int(SessionStatus::waiting);
        const int done = int(SessionStatus::done), crashed = int(SessionStatus::crashed);
        const int chat = int(SessionViewMode::chat), term = int(SessionViewMode::terminal);
        QTest::newRow("no view") << -1 << "" << true << chat << false << term;
        QTest::newRow("done ignores choice") << done << "claude" << true << chat << false << term;
        QTest::newRow("crashed") << crashed << "claude" << true << -1 << false << term;
        QTest::newRow("no hooks") << run << "none" << true << chat << false << term;
        QTest::newRow("absent hooks can chat") << wait << "" << true << -1 << true << chat;
        QTest::newRow("supported defaults to chat") << run << "claude" << true << -1 << true << chat;
        QTest::newRow("unsupported defaults to terminal") << run << "claude" << false << -1 << true << term;
        QTest::newRow("choice wins") << run << "claude" << true << term << true << term;
        QTest::newRow("choice wins unsupported") << run << "claude" << false << chat << true << chat;
    }
    void viewMode()
    {
        QFETCH(int, status);
        QFETCH(QString, hooks);
        QFETCH(bool, supported);
        QFETCH(int, chosen);
        QFETCH(bool, canChat);
        QFETCH(int, mode);
        SessionViewPtr view;
        if (status >= 0)
            view = std::make_shared<const SessionView>(QStringLiteral("s"), QStringLiteral("claude"), QString(), 0,
                                                       SessionStatus(status),
                                                       hooks.isEmpty() ? std::nullopt : std::optional(hooks));
        const auto choice = chosen < 0 ? std::nullopt : std::optional(SessionViewMode(chosen));
        QCOMPARE(sessionCanChat(view), canChat);
        QCOMPARE(int(resolveSessionView(supported, choice, view)), mode);
    }

    void lastLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const QString a600 = repeated("a", 600);
        const QString smile = QString::fromUtf8("\U0001F600");
        const QString e = QString::fromUtf8("\u00e9");
        QTest::newRow("600 kept") << a600 << a600;
        QTest::newRow("601 cut") << a600 + "b" << a600 + QString::fromUtf8("\u2026");
        QTest::newRow("600 astral kept") << repeated(smile, 600) << repeated(smile, 600);
        QTest::newRow("601 astral cut") << repeated(smile, 601) << repeated(smile, 600) + QString::fromUtf8("\u2026");
        QTest::newRow("astral at the edge")
            << repeated("a", 599) + smile + smile << repeated("a", 599) + smile + QString::fromUtf8("\u2026");
        QTest::newRow("two-byte characters") << repeated(e, 700) << repeated(e, 600) + QString::fromUtf8("\u2026");
        QTest::newRow("empty") << ""
                               << "";
    }
    void lastLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString got = lastLineText(text);
        QCOMPARE(got, expected);
        QVERIFY(!hasLoneSurrogate(got));
    }

    // The one rule for user text on its way into a terminal.
    void userText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << "ls -la"
                               << "ls -la";
        QTest::newRow("tab and line feed stay") << "a\tb\nc"
                                                << "a\tb\nc";
        QTest::newRow("ESC and other C0") << QString::fromUtf8("\x1b[2J\x00\x03\x07\x0d\x1fz", 10) << "[2Jz";
        QTest::newRow("DEL") << QString::fromUtf8("rm\x7f\x7fx") << "rmx";
        QTest::newRow("C1, first and last") << QString::fromUtf8("a\u0080b\u009fc") << "abc";
        QTest::newRow("eight-bit CSI") << QString::fromUtf8("\u009b31mred") << "31mred";
        QTest::newRow("NEL") << QString::fromUtf8("x\u0085y") << "xy";
        QTest::newRow("no-break space and Latin-1 stay")
            << QString::fromUtf8("\u00a0caf\u00e9 \u00ff") << QString::fromUtf8("\u00a0caf\u00e9 \u00ff");
        QTest::newRow("beyond the BMP stays") << QString::fromUtf8("\U0001F600") << QString::fromUtf8("\U0001F600");
    }
    void userText()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(text::withoutControls(text), kept);
    }

    void whiteSpace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("collapsed");
        QTest::newRow("ascii") << " \t a \r\n\v\f b \t"
                               << "a b";
        QTest::newRow("unicode spaces") << QString::fromUtf8("\u00a0a\u2003\u3000b\u2028c\ufeff") << "a b c";
        QTest::newRow("NEL is not white space") << QString::fromUtf8("a\u0085b") << QString::fromUtf8("a\u0085b");
        QTest::newRow("zero width space is not") << QString::fromUtf8("a\u200bb") << QString::fromUtf8("a\u200bb");
        QTest::newRow("control is not") << QString::fromUtf8("\x1c"
                                                             "a")
                                        << QString::fromUtf8("\x1c"
                                                             "a");
    }
    void whiteSpace()
    {
        QFETCH(QString, text);
        QFETCH(QString, collapsed);
        QCOMPARE(text::collapsed(text), collapsed);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestChatModel)
#include "tst_chat_model.moc"
