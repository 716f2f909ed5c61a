// Answers, agent questions, last lines, chat logs and uploads of the session engine, over a
// daemon written from the wire layouts.

#include "common/test_main.h"
#include "core/session/session_errors.h"
#include "core/session/terminal_session.h"

#include "auto/session/terminal_session/fake_daemon.h"
#include "support/await_task.h"

#include "core/storage/key_value_store.h"

#include <QtTest>

using namespace quenmar;
using namespace std::chrono_literals;
using quenmar::testing::errorOf;
using quenmar::testing::FakeDaemon;
using quenmar::testing::outcome;
using quenmar::testing::Result;
using wire::OrderedJson;

namespace {

const QString kMachine = QStringLiteral("m-1");
const QString kS = QStringLiteral("s-abc123");

bool okOf(const Result<bool> &r)
{
    if (!r.value)
        qWarning() << "failed:" << r.error;
    return r.value.has_value();
}

QString valueOf(const Result<QString> &r)
{
    return r.value ? *r.value : QStringLiteral("<error> ") + r.error;
}

struct Rig
{
    explicit Rig(std::chrono::milliseconds peekKey = 1000ms)
        : device(crypto::Device::fromSeed(crypto::randomBytes(32))), daemon(kMachine, device.pub), pins(store)
    {
        TerminalSession::Timings t;
        t.hold = 100ms;
        t.presence = 1000ms;
        t.probe = 100ms;
        t.keyed = 100ms;
        t.peekKey = peekKey;
        t.uploadAnswer = 1000ms;
        session = std::make_unique<TerminalSession>(daemon.makeRelay(), kMachine, device, pins, t);
        QObject::connect(session.get(), &TerminalSession::security,
                         [this](const crypto::MitmError &e) { security << e.toString(); });
        QObject::connect(session.get(), &TerminalSession::sessionsChanged, [this](const SessionMap &m) { views = m; });
    }

    QByteArray attachKeyed(const QString &id = kS)
    {
        QCoro::waitFor(session->attach(id));
        const QByteArray pub = daemon.helloPub(id);
        daemon.sendKeys(id, pub);
        return pub;
    }

    // The peek key of the last "peek" command, raw.
    QByteArray peekPub() const
    {
        const auto peeks = daemon.commands(QStringLiteral("peek"));
        if (peeks.isEmpty())
            return {};
        return *crypto::fromB64(QString::fromStdString(peeks.last().body["pub"].get<std::string>()));
    }

    // Waits for the engine's "peek" for `id` and answers it with the session key.
    bool answerPeek(const QString &id = kS)
    {
        if (!QTest::qWaitFor([&] {
                const auto peeks = daemon.commands(QStringLiteral("peek"));
                return std::any_of(peeks.begin(), peeks.end(), [&](const auto &c) { return c.channel == id; });
            }))
            return false;
        daemon.sendKeys(id, peekPub());
        return true;
    }

    // A snapshot naming sessions with a status, optionally with sealed boxes.
    void snapshot(const OrderedJson &entries, bool chat = true)
    {
        OrderedJson m;
        m["t"] = "sessions";
        m["sessions"] = entries;
        if (chat)
            m["caps"] = OrderedJson::array({"chat"});
        daemon.sendControl(QString(), m);
    }

    QString sealB64(const QString &id, const QByteArray &plain, const char *stream)
    {
        return crypto::b64(crypto::seal(daemon.sessionKey(id), plain, id.toUtf8() + "|" + stream));
    }

    OrderedJson entry(const QString &id, const char *status, const QString &ask = {}, const QString &last = {})
    {
        OrderedJson e;
        e["id"] = id.toStdString();
        e["status"] = status;
        e["hooks"] = "claude";
        if (!ask.isEmpty())
            e["ask"] = ask.toStdString();
        if (!last.isEmpty())
            e["last"] = last.toStdString();
        return e;
    }

    SessionViewPtr view(const QString &id = kS) const { return views.value(id); }

    InMemoryKeyValueStore store;
    crypto::Device device;
    FakeDaemon daemon;
    crypto::TofuStore pins;
    std::unique_ptr<TerminalSession> session;
    QStringList security;
    SessionMap views;
};

QByteArray askJson(const char *kind, const QString &text, int64_t at = 1700000000000)
{
    OrderedJson j;
    j["kind"] = kind;
    j["text"] = text.toStdString();
    if (QByteArray(kind) == "permission")
        j["tool"] = "Bash";
    j["at"] = at;
    return wire::dump(j);
}

QByteArray chatWire(const QList<std::tuple<int, const char *, QString>> &msgs, bool full = false)
{
    OrderedJson list = OrderedJson::array();
    for (const auto &[n, role, text] : msgs) {
        OrderedJson m;
        m["role"] = role;
        m["n"] = n;
        m["text"] = text.toStdString();
        m["at"] = 1000 + n;
        list.push_back(m);
    }
    OrderedJson w;
    w["msgs"] = list;
    w["full"] = full;
    return wire::dump(w);
}

} // namespace

class TestTerminalSessionPeek final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- replies ---
    void replyToAttachedSessionIsInput()
    {
        Rig rig;
        const QByteArray pub = rig.attachKeyed();
        rig.session->sendInput(kS, "typed");
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 1);
        QVERIFY(okOf(QCoro::waitFor(outcome(rig.session->reply(kS, "\r")))));
        const auto inputs = rig.daemon.inputs(kS);
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(inputs[1].counter, 1u); // the channel's own counter
        QCOMPARE(inputs[1].pub, pub);
        QCOMPARE(inputs[1].plain, QByteArray("\r"));
        QVERIFY(rig.daemon.commands(QStringLiteral("peek")).isEmpty());
    }

    // An attached session whose key has not come yet: the answer leaves once it comes, and is
    // never reported as sent while it sits in a queue.
    void replyToAttachedSessionWaitsForItsKey()
    {
        Rig rig;
        QCoro::waitFor(rig.session->attach(kS));
        auto pending = outcome(rig.session->reply(kS, "yes\r"));
        QCoreApplication::processEvents();
        rig.daemon.sendKeys(kS, rig.daemon.helloPub(kS));
        QCOMPARE(okOf(QCoro::waitFor(std::move(pending))), true);
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 1);
        QCOMPARE(rig.daemon.inputs(kS)[0].plain, QByteArray("yes\r"));

        Rig silent;
        QCoro::waitFor(silent.session->attach(kS));
        QCOMPARE(errorOf(QCoro::waitFor(outcome(silent.session->reply(kS, "x")))),
                 QStringLiteral("ReplyError: could not reach the machine"));
    }

    void replyToUnattachedSessionUsesPeekKey()
    {
        Rig rig;
        auto first = outcome(rig.session->reply(kS, "\x1b"));
        QVERIFY(rig.answerPeek());
        QCOMPARE(okOf(QCoro::waitFor(std::move(first))), true);
        QCOMPARE(okOf(QCoro::waitFor(outcome(rig.session->reply(kS, "no\r")))), true);
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 2);
        const auto inputs = rig.daemon.inputs(kS);
        QCOMPARE(inputs[0].counter, 0u);
        QCOMPARE(inputs[1].counter, 1u);
        QCOMPARE(inputs[0].pub, rig.peekPub());
        QCOMPARE(inputs[0].plain, QByteArray("\x1b"));
        QCOMPARE(inputs[1].plain, QByteArray("no\r"));
        QCOMPARE(rig.daemon.commands(QStringLiteral("peek")).size(), 1); // the key is kept
        QVERIFY(rig.daemon.commands(QStringLiteral("hello")).isEmpty());
    }

    void replyWithoutKeyFails()
    {
        Rig rig;
        QCOMPARE(errorOf(QCoro::waitFor(outcome(rig.session->reply(kS, "\r")))),
                 QStringLiteral("ReplyError: could not reach the machine"));
        QVERIFY(rig.daemon.inputs(kS).isEmpty());
        // A later key does not send the abandoned answer.
        rig.daemon.sendKeys(kS, rig.peekPub());
        auto again = outcome(rig.session->reply(kS, "2"));
        QCOMPARE(okOf(QCoro::waitFor(std::move(again))), true);
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 1);
        QCOMPARE(rig.daemon.inputs(kS)[0].plain, QByteArray("2"));
    }

    void replyAfterDispose()
    {
        Rig rig;
        auto waiting = outcome(rig.session->reply(kS, "a"));
        rig.session->dispose();
        QCOMPARE(errorOf(QCoro::waitFor(std::move(waiting))), QStringLiteral("ReplyError: not connected"));
        QCOMPARE(errorOf(QCoro::waitFor(outcome(rig.session->reply(kS, "b")))),
                 QStringLiteral("ReplyError: not connected"));
    }

    void changedKeyOnPeekPathBlocks()
    {
        Rig rig;
        const QString other = QStringLiteral("s-other1");
        rig.attachKeyed(other); // pins the daemon's key
        QTRY_VERIFY(QCoro::waitFor(rig.store.read(QStringLiteral("tofu:") + kMachine)).has_value());
        rig.daemon.identity = crypto::generateEphemeral();
        auto waiting = outcome(rig.session->reply(kS, "\r"));
        QVERIFY(rig.answerPeek());
        QCOMPARE(errorOf(QCoro::waitFor(std::move(waiting))),
                 QStringLiteral("ReplyError: machine fingerprint changed"));
        QCOMPARE(rig.security.size(), 1);
        QCOMPARE(errorOf(QCoro::waitFor(outcome(rig.session->reply(QStringLiteral("s-third1"), "\r")))),
                 QStringLiteral("ReplyError: machine fingerprint changed"));
        QCOMPARE(errorOf(QCoro::waitFor(outcome(rig.session->uploadFile(QStringLiteral("s-third1"), "x")))),
                 QStringLiteral("UploadError: machine fingerprint changed"));
        QCOMPARE(rig.daemon.commands(QStringLiteral("peek")).size(), 1);
        QVERIFY(rig.daemon.inputs(kS).isEmpty());
        // The attached channel with the pinned key still works.
        QCOMPARE(okOf(QCoro::waitFor(outcome(rig.session->reply(other, "ok")))), true);
        QCOMPARE(QCoro::waitFor(rig.store.read(QStringLiteral("tofu:") + kMachine)).has_value(), true);
    }

    // --- agent questions ---
    void questions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("shown");
        QTest::newRow("waiting shows it") << "waiting" << true;
        QTest::newRow("running never shows it") << "running" << false;
    }
    void questions()
    {
        QFETCH(QString, status);
        QFETCH(bool, shown);
        Rig rig;
        rig.snapshot(OrderedJson::array({rig.entry(kS, status.toLatin1().constData(),
                                                   rig.sealB64(kS, askJson("permission", "Run make test?"), "a"))}));
        QVERIFY(rig.answerPeek()); // the question waits for the key
        if (shown) {
            QTRY_VERIFY(rig.view() && rig.view()->ask());
            QCOMPARE(rig.view()->ask()->text, QStringLiteral("Run make test?"));
            QCOMPARE(rig.view()->ask()->tool, std::optional<QString>(QStringLiteral("Bash")));
            // An "ask" without data clears it.
            OrderedJson gone;
            gone["t"] = "ask";
            gone["session"] = kS.toStdString();
            rig.daemon.sendControl(kS, gone);
            QTRY_VERIFY(!rig.view()->ask());
        } else {
            // Settle with a later event, then check.
            OrderedJson renamed;
            renamed["t"] = "renamed";
            renamed["name"] = "after";
            rig.daemon.sendControl(kS, renamed);
            QTRY_COMPARE(rig.view()->name(), QStringLiteral("after"));
            QVERIFY(!rig.view()->ask());
        }
    }

    // A question whose session started running again before the key came is never shown.
    void replacedQuestionIsNotShown()
    {
        Rig rig;
        rig.snapshot(OrderedJson::array({rig.entry(kS, "waiting")}));
        OrderedJson ask;
        ask["t"] = "ask";
        ask["session"] = kS.toStdString();
        ask["data"] = rig.sealB64(kS, askJson("input", "Which file?"), "a").toStdString();
        rig.daemon.sendControl(kS, ask);
        OrderedJson running;
        running["t"] = "status";
        running["status"] = "running";
        rig.daemon.sendControl(kS, running);
        OrderedJson waiting;
        waiting["t"] = "status";
        waiting["status"] = "waiting";
        rig.daemon.sendControl(kS, waiting);
        QVERIFY(rig.answerPeek());
        OrderedJson renamed;
        renamed["t"] = "renamed";
        renamed["name"] = "settled";
        rig.daemon.sendControl(kS, renamed);
        QTRY_COMPARE(rig.view()->name(), QStringLiteral("settled"));
        QVERIFY(rig.view()->status() == SessionStatus::waiting);
        QVERIFY(!rig.view()->ask());
    }

    // --- last lines ---
    void lastLines()
    {
        Rig rig;
        const QString smile = QString::fromUtf8("\U0001F642");
        QString long601;
        for (int i = 0; i < 601; ++i)
            long601 += smile;
        rig.snapshot(OrderedJson::array(
            {rig.entry(kS, "running", {}, rig.sealB64(kS, chatWire({{4, "agent", long601}}), "c"))}));
        QVERIFY(rig.answerPeek());
        QTRY_VERIFY(rig.view() && rig.view()->last());
        QCOMPARE(rig.view()->last()->text, long601.left(1200) + QString::fromUtf8("\u2026"));
        QCOMPARE(rig.view()->last()->n, 4);
        QCOMPARE(rig.view()->last()->user, false);
        QCOMPARE(rig.view()->last()->at, 1004);

        // A general chat update with a lower number is ignored; a higher one replaces it.
        OrderedJson older;
        older["t"] = "chat";
        older["session"] = kS.toStdString();
        older["data"] = rig.sealB64(kS, chatWire({{3, "user", "old"}}), "c").toStdString();
        rig.daemon.sendControl(kS, older);
        OrderedJson newer = older;
        newer["data"] = rig.sealB64(kS, chatWire({{5, "user", "new"}}), "c").toStdString();
        rig.daemon.sendControl(kS, newer);
        QTRY_COMPARE(rig.view()->last()->text, QStringLiteral("new"));
        QCOMPARE(rig.view()->last()->user, true);
    }

    // A peek request whose key never came does not block later ones for good: within the reply
    // wait a new need sends nothing more, after it the next need asks again and its box opens.
    void lostPeekAnswerIsAskedAgain_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("question") << true;
        QTest::newRow("last line") << false;
    }
    void lostPeekAnswerIsAskedAgain()
    {
        QFETCH(bool, question);
        const auto wait = 400ms;
        Rig rig(wait);
        const auto announce = [&](const QString &text) {
            const QString ask = question ? rig.sealB64(kS, askJson("input", text), "a") : QString();
            const QString last = question ? QString() : rig.sealB64(kS, chatWire({{1, "agent", text}}), "c");
            rig.snapshot(OrderedJson::array({rig.entry(kS, "waiting", ask, last)}));
        };
        const auto peeks = [&] { return rig.daemon.commands(QStringLiteral("peek")).size(); };
        const auto shown = [&]() -> QString {
            const SessionViewPtr v = rig.view();
            if (!v)
                return {};
            if (question)
                return v->ask() ? v->ask()->text : QString();
            return v->last() ? v->last()->text : QString();
        };

        announce(QStringLiteral("first"));
        QTRY_COMPARE(peeks(), 1); // its answer is lost
        announce(QStringLiteral("second"));
        OrderedJson renamed; // handled after the second announcement
        renamed["t"] = "renamed";
        renamed["name"] = "settled";
        rig.daemon.sendControl(kS, renamed);
        QTRY_COMPARE(rig.view() ? rig.view()->name() : QString(), QStringLiteral("settled"));
        QCOMPARE(peeks(), 1); // still within the wait
        QTest::qWait(int(wait.count()) + 100);
        announce(QStringLiteral("third"));
        QTRY_COMPARE(peeks(), 2);
        rig.daemon.sendKeys(kS, rig.peekPub());
        QTRY_COMPARE(shown(), QStringLiteral("third"));
        QCOMPARE(peeks(), 2);
    }

    // --- chat logs ---
    void chatLogForTwoListeners()
    {
        Rig rig;
        rig.snapshot(OrderedJson::array({rig.entry(kS, "running")}));
        QTRY_VERIFY(rig.session->chatSupported());
        QList<ChatState> a, b;
        auto subA = rig.session->watchChat(nullptr, kS, [&](const ChatState &s) { a << s; });
        auto subB = rig.session->watchChat(nullptr, kS, [&](const ChatState &s) { b << s; });
        QCOMPARE(a.size(), 1);
        QVERIFY(a[0].supported && !a[0].messages);
        QVERIFY(rig.answerPeek());
        QTRY_COMPARE(rig.daemon.commands(QStringLiteral("chat")).size(), 1);
        QCOMPARE(rig.daemon.commands(QStringLiteral("chat"))[0].body["pub"].get<std::string>(),
                 crypto::b64(rig.peekPub()).toStdString());

        // The log answer is large and addressed to the peek key; another client's is ignored.
        QString big(5000, u'x');
        OrderedJson forOther;
        forOther["t"] = "chat";
        forOther["session"] = kS.toStdString();
        forOther["forPub"] = crypto::b64(crypto::generateEphemeral().pub).toStdString();
        forOther["data"] = rig.sealB64(kS, chatWire({{1, "user", "not mine"}}, true), "c").toStdString();
        rig.daemon.sendControl(kS, forOther);
        OrderedJson answer = forOther;
        answer["forPub"] = crypto::b64(rig.peekPub()).toStdString();
        answer["data"] = rig.sealB64(kS, chatWire({{1, "user", "hi"}, {2, "agent", big}}, true), "c").toStdString();
        QVERIFY(wire::dump(answer).size() > 4096);
        rig.daemon.sendControl(kS, answer);
        QTRY_COMPARE(b.size(), 2);
        QCOMPARE(a.size(), 2);
        QCOMPARE(b[1].messages->size(), 2);
        QCOMPARE(b[1].messages->at(0).text, QStringLiteral("hi"));
        QCOMPARE(rig.view()->last()->n, 2);

        // Once nobody listens, an update without "forPub" only sets the last line.
        subA.cancel();
        subB.cancel();
        OrderedJson update;
        update["t"] = "chat";
        update["session"] = kS.toStdString();
        update["data"] = rig.sealB64(kS, chatWire({{3, "agent", "later"}}), "c").toStdString();
        rig.daemon.sendControl(kS, update);
        QTRY_COMPARE(rig.view()->last()->text, QStringLiteral("later"));
        QCOMPARE(b.size(), 2);
        // A new listener gets the log as it was; it is not asked for again.
        QList<ChatState> c;
        auto subC = rig.session->watchChat(nullptr, kS, [&](const ChatState &s) { c << s; });
        QCOMPARE(c.size(), 1);
        QCOMPARE(c[0].messages->size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(rig.daemon.commands(QStringLiteral("chat")).size(), 1);
    }

    void chatEndsWithDispose()
    {
        Rig rig;
        bool ended = false;
        int states = 0;
        auto sub = rig.session->watchChat(
            nullptr, kS,
            [&](const ChatState &s) {
                ++states;
                QVERIFY(!s.supported);
            },
            [&] { ended = true; });
        QCOMPARE(states, 1);
        QCoreApplication::processEvents();
        QVERIFY(rig.daemon.commands(QStringLiteral("chat")).isEmpty()); // no chat support announced
        rig.session->dispose();
        QVERIFY(ended);
    }

    // --- uploads ---
    void attachedUploadInChunks()
    {
        Rig rig;
        const QByteArray pub = rig.attachKeyed();
        QTRY_VERIFY(QCoro::waitFor(rig.store.read(QStringLiteral("tofu:") + kMachine)).has_value());
        QList<double> progress;
        const QByteArray file(TerminalSession::kChunkSize + 1, 'z');
        auto upload = outcome(rig.session->uploadFile(
            kS, file, [&](double f) { progress << f; }, QStringLiteral("png")));
        QTRY_COMPARE(rig.daemon.commands(QStringLiteral("upload")).size(), 2);
        const auto chunks = rig.daemon.commands(QStringLiteral("upload"));
        QCOMPARE(progress, (QList<double>{0.5, 1.0}));
        const std::string id = chunks[0].body["upload"].get<std::string>();
        QVERIFY(chunks[0].text.startsWith("{\"t\":\"upload\",\"upload\":\"u-"));
        QCOMPARE(chunks[0].body["ext"], "png");
        QCOMPARE(chunks[1].body["seq"], 1);
        QCOMPARE(chunks[0].body["last"], false);
        QCOMPARE(chunks[1].body["last"], true);
        QCOMPARE(chunks[1].body["pub"].get<std::string>(), crypto::b64(pub).toStdString());
        // The chunks open under the session key with their own associated data.
        QByteArray seq1(8, 0);
        seq1[7] = 1;
        const auto box = crypto::fromB64(QString::fromStdString(chunks[1].body["data"].get<std::string>()));
        const auto plain = crypto::open(rig.daemon.sessionKey(kS), *box,
                                        kS.toUtf8() + "|u|" + QByteArray::fromStdString(id) + "|" + seq1 + pub);
        QCOMPARE(plain, std::optional<QByteArray>(QByteArray(1, 'z')));
        OrderedJson done;
        done["t"] = "uploaded";
        done["forPub"] = crypto::b64(pub).toStdString();
        done["upload"] = id;
        done["path"] = "/home/u/.quenmar/uploads/up-1700000000-0a1b2c.png";
        rig.daemon.sendControl(kS, done);
        QCOMPARE(valueOf(QCoro::waitFor(std::move(upload))),
                 QStringLiteral("/home/u/.quenmar/uploads/up-1700000000-0a1b2c.png"));
    }

    void largestUploadIsAllowed()
    {
        Rig rig;
        const QByteArray pub = rig.attachKeyed();
        QTRY_VERIFY(QCoro::waitFor(rig.store.read(QStringLiteral("tofu:") + kMachine)).has_value());
        auto upload = outcome(rig.session->uploadFile(kS, QByteArray(TerminalSession::kMaxUpload, 'm')));
        QTRY_COMPARE(rig.daemon.commands(QStringLiteral("upload")).size(), 54);
        const auto last = rig.daemon.commands(QStringLiteral("upload")).last();
        QCOMPARE(last.body["seq"], 53);
        QCOMPARE(last.body["last"], true);
        const auto box = crypto::fromB64(QString::fromStdString(last.body["data"].get<std::string>()));
        QCOMPARE(box->size(), 65536 + 28); // nonce and tag around the rest of the file
        OrderedJson done;
        done["t"] = "uploaded";
        done["forPub"] = crypto::b64(pub).toStdString();
        done["upload"] = last.body["upload"];
        done["path"] = "/u/up-9-abcdef.jpg";
        rig.daemon.sendControl(kS, done);
        QCOMPARE(valueOf(QCoro::waitFor(std::move(upload))), QStringLiteral("/u/up-9-abcdef.jpg"));
    }

    void uploadAnswers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");     // for "uploaded"
        QTest::addColumn<QString>("expected"); // path or error text
        const QString ok = QStringLiteral("/h/u/up-12-abcdef.jpg");
        const QString bad = QStringLiteral("UploadError: daemon returned an invalid upload path");
        QTest::newRow("plausible") << "uploaded" << ok << ok;
        QTest::newRow("img name") << "uploaded"
                                  << "/tmp/img-1-000000.heic"
                                  << "/tmp/img-1-000000.heic";
        QTest::newRow("line feed") << "uploaded"
                                   << "/h/u/up-12-abcdef.jpg\n"
                                   << bad;
        // Any folder name is answered as it stands; a shell only ever gets it quoted.
        QTest::newRow("semicolon") << "uploaded"
                                   << "/h;rm -rf ~/up-12-abcdef.jpg"
                                   << "/h;rm -rf ~/up-12-abcdef.jpg";
        QTest::newRow("dollar") << "uploaded"
                                << "/h/$(id)/up-12-abcdef.jpg"
                                << "/h/$(id)/up-12-abcdef.jpg";
        QTest::newRow("space") << "uploaded"
                               << "/h/my dir/up-12-abcdef.jpg"
                               << "/h/my dir/up-12-abcdef.jpg";
        QTest::newRow("quote") << "uploaded"
                               << "/h/'x'/up-12-abcdef.jpg"
                               << "/h/'x'/up-12-abcdef.jpg";
        QTest::newRow("wrong prefix") << "uploaded"
                                      << "/h/u/file-12-abcdef.jpg" << bad;
        QTest::newRow("no directory") << "uploaded"
                                      << "/up-12-abcdef.jpg" << bad;
        QTest::newRow("relative") << "uploaded"
                                  << "h/up-12-abcdef.jpg" << bad;
        QTest::newRow("upper hex") << "uploaded"
                                   << "/h/up-12-ABCDEF.jpg" << bad;
        QTest::newRow("long extension") << "uploaded"
                                        << "/h/up-12-abcdef.abcdefghi" << bad;
        QTest::newRow("error with message") << "upload-error"
                                            << "disk full"
                                            << "UploadError: disk full";
        QTest::newRow("error without message") << "upload-error"
                                               << ""
                                               << "UploadError: upload failed";
    }
    void uploadAnswers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        Rig rig;
        const QByteArray pub = rig.attachKeyed();
        auto upload = outcome(rig.session->uploadFile(kS, "data"));
        QTRY_COMPARE(rig.daemon.commands(QStringLiteral("upload")).size(), 1);
        OrderedJson answer;
        answer["t"] = kind.toStdString();
        answer["forPub"] = crypto::b64(pub).toStdString();
        answer["upload"] = rig.daemon.commands(QStringLiteral("upload"))[0].body["upload"];
        if (kind == QLatin1String("uploaded"))
            answer["path"] = path.toStdString();
        else if (!path.isEmpty())
            answer["message"] = path.toStdString();
        rig.daemon.sendControl(kS, answer);
        const auto result = QCoro::waitFor(std::move(upload));
        QCOMPARE(result.value ? *result.value : result.error, expected);
    }

    void uploadFailures()
    {
        Rig rig;
        QCOMPARE(errorOf(QCoro::waitFor(outcome(rig.session->uploadFile(kS, QByteArray(10 * 1024 * 1024 + 1, 'a'))))),
                 QStringLiteral("UploadError: file too large (max 10 MiB)"));
        QVERIFY(rig.daemon.commands().isEmpty());
        // Unattached and no key: nothing is sent.
        QCOMPARE(errorOf(QCoro::waitFor(outcome(rig.session->uploadFile(kS, "x")))),
                 QStringLiteral("UploadError: could not reach the machine"));
        QVERIFY(rig.daemon.commands(QStringLiteral("upload")).isEmpty());
        // Attached without key yet.
        QCoro::waitFor(rig.session->attach(QStringLiteral("s-att111")));
        QCOMPARE(errorOf(QCoro::waitFor(outcome(rig.session->uploadFile(QStringLiteral("s-att111"), "x")))),
                 QStringLiteral("UploadError: still connecting — try again in a moment"));
        // Keyed, but the daemon never answers.
        rig.daemon.sendKeys(QStringLiteral("s-att111"), rig.daemon.helloPub(QStringLiteral("s-att111")));
        QTRY_VERIFY(QCoro::waitFor(rig.store.read(QStringLiteral("tofu:") + kMachine)).has_value());
        QCOMPARE(errorOf(QCoro::waitFor(outcome(rig.session->uploadFile(QStringLiteral("s-att111"), "")))),
                 QStringLiteral("UploadError: no response from daemon"));
        const auto empty = rig.daemon.commands(QStringLiteral("upload"));
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty[0].body["seq"], 0);
        QCOMPARE(empty[0].body["last"], true);
    }

    void earlyErrorStopsTheChunks()
    {
        Rig rig;
        const QByteArray pub = rig.attachKeyed();
        // The daemon refuses as soon as the second chunk is out.
        const auto refuse = [&](double fraction) {
            if (fraction < 0.39 || fraction > 0.41)
                return;
            OrderedJson err;
            err["t"] = "upload-error";
            err["forPub"] = crypto::b64(pub).toStdString();
            err["upload"] = rig.daemon.commands(QStringLiteral("upload"))[0].body["upload"];
            err["message"] = "quota";
            rig.daemon.sendControl(kS, err);
        };
        auto upload = outcome(rig.session->uploadFile(kS, QByteArray(5 * TerminalSession::kChunkSize, 'q'), refuse));
        QCOMPARE(errorOf(QCoro::waitFor(std::move(upload))), QStringLiteral("UploadError: quota"));
        QCOMPARE(rig.daemon.commands(QStringLiteral("upload")).size(), 2);
    }

    void unattachedUploadThroughPeekKey()
    {
        Rig rig;
        auto upload = outcome(rig.session->uploadFile(kS, "abc", {}, QStringLiteral("txt")));
        QVERIFY(rig.answerPeek());
        QTRY_COMPARE(rig.daemon.commands(QStringLiteral("upload")).size(), 1);
        const auto chunk = rig.daemon.commands(QStringLiteral("upload"))[0];
        QCOMPARE(chunk.body["pub"].get<std::string>(), crypto::b64(rig.peekPub()).toStdString());
        OrderedJson done;
        done["t"] = "uploaded";
        done["forPub"] = chunk.body["pub"];
        done["upload"] = chunk.body["upload"];
        done["path"] = "/x/up-1-abcdef.txt";
        // An answer for another key is ignored.
        OrderedJson other = done;
        other["forPub"] = crypto::b64(crypto::generateEphemeral().pub).toStdString();
        other["path"] = "/x/up-2-abcdef.txt";
        rig.daemon.sendControl(kS, other);
        rig.daemon.sendControl(kS, done);
        QCOMPARE(valueOf(QCoro::waitFor(std::move(upload))), QStringLiteral("/x/up-1-abcdef.txt"));
    }

    // Two uploads wait for one session's peek key. The first one's wait running out ends only
    // that upload: the second still takes the key when it comes, and goes out.
    void peekKeyWaitEndsOnlyItsOwnCaller()
    {
        Rig rig; // the peek key wait is one second
        auto first = outcome(rig.session->uploadFile(kS, "one"));
        QTRY_COMPARE(rig.daemon.commands(QStringLiteral("peek")).size(), 1);
        QTest::qWait(500); // the second caller starts halfway through the first one's wait
        QVERIFY(!first.isReady());
        auto second = outcome(rig.session->uploadFile(kS, "two"));
        QCOMPARE(errorOf(QCoro::waitFor(std::move(first))), QStringLiteral("UploadError: could not reach the machine"));
        QVERIFY(!second.isReady());
        rig.daemon.sendKeys(kS, rig.peekPub());
        QTRY_COMPARE(rig.daemon.commands(QStringLiteral("upload")).size(), 1);
        const auto chunk = rig.daemon.commands(QStringLiteral("upload"))[0];
        OrderedJson done;
        done["t"] = "uploaded";
        done["forPub"] = chunk.body["pub"];
        done["upload"] = chunk.body["upload"];
        done["path"] = "/x/up-2-abcdef.jpg";
        rig.daemon.sendControl(kS, done);
        QCOMPARE(valueOf(QCoro::waitFor(std::move(second))), QStringLiteral("/x/up-2-abcdef.jpg"));
    }

    // Uploads in flight end at once when their way to the daemon goes.
    void uploadInFlightEndsWithItsChannel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("daemon key changes") << "mitm";
        QTest::newRow("detach") << "detach";
        QTest::newRow("link lost") << "lost";
        QTest::newRow("dispose") << "dispose";
    }
    void uploadInFlightEndsWithItsChannel()
    {
        QFETCH(QString, how);
        Rig rig;
        rig.session->setPresence(false);
        rig.attachKeyed();
        QTRY_VERIFY(QCoro::waitFor(rig.store.read(QStringLiteral("tofu:") + kMachine)).has_value());
        auto upload = outcome(rig.session->uploadFile(kS, "abc"));
        QTRY_COMPARE(rig.daemon.commands(QStringLiteral("upload")).size(), 1);
        if (how == QLatin1String("mitm")) {
            rig.daemon.identity = crypto::generateEphemeral();
            QCoro::waitFor(rig.session->attach(kS));
            rig.daemon.sendKeys(kS, rig.daemon.helloPub(kS));
        } else if (how == QLatin1String("detach")) {
            QCoro::waitFor(rig.session->detach(kS));
        } else if (how == QLatin1String("lost")) {
            rig.daemon.incoming->end();
        } else {
            rig.session->dispose();
        }
        // Well before the answer time runs out: the upload ends with its channel.
        QCOMPARE(errorOf(QCoro::waitFor(std::move(upload))), QStringLiteral("UploadError: session closed"));
    }

    void plausiblePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "/a/up-1-abcdef.png" << true;
        QTest::newRow("deep, dots and plus") << "/home/me/.q_1/x+y/img-0042-a0b1c2.tar9" << true;
        QTest::newRow("double slash") << "//up-1-abcdef.png" << true;
        QTest::newRow("eight ext") << "/a/up-1-abcdef.abcdefgh" << true;
        QTest::newRow("nine ext") << "/a/up-1-abcdef.abcdefghi" << false;
        QTest::newRow("empty ext") << "/a/up-1-abcdef." << false;
        QTest::newRow("upper ext") << "/a/up-1-abcdef.PNG" << false;
        QTest::newRow("seven hex") << "/a/up-1-abcdef0.png" << false;
        QTest::newRow("no digits") << "/a/up--abcdef.png" << false;
        QTest::newRow("space, tilde, at, colon") << "/home/me/my up ~@:/up-1-abcdef.png" << true;
        QTest::newRow("non-ascii letter") << QString::fromUtf8("/\u00e9t\u00e9/up-1-abcdef.png") << true;
        QTest::newRow("outside the basic plane") << QString::fromUtf8("/\U0001F4C1/up-1-abcdef.png") << true;
        QTest::newRow("quotes and backtick") << "/a'b\"c`d`$e/up-1-abcdef.png" << true;
        QTest::newRow("line feed") << "/a\n/up-1-abcdef.png" << false;
        QTest::newRow("tab") << "/a\t/up-1-abcdef.png" << false;
        QTest::newRow("delete") << "/a\x7f/up-1-abcdef.png" << false;
        QTest::newRow("c1 control") << QString::fromUtf8("/a\u009b2J/up-1-abcdef.png") << false;
        QTest::newRow("line separator") << QString::fromUtf8("/a\u2028/up-1-abcdef.png") << false;
        QTest::newRow("relative") << "a/up-1-abcdef.png" << false;
        QTest::newRow("no folder") << "/up-1-abcdef.png" << false;
        QTest::newRow("other file name") << "/a/file-1-abcdef.png" << false;
        QTest::newRow("upload name in the folder only") << "/a/up-1-abcdef.png/x" << false;
        QTest::newRow("too long") << "/" + QString(4090, u'a') + "/up-1-abcdef.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void plausiblePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QCOMPARE(TerminalSession::plausibleUploadPath(path), ok);
    }

    void uploadIds()
    {
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString id = TerminalSession::newUploadId();
            QCOMPARE(id.size(), 10);
            QVERIFY(id.startsWith(QStringLiteral("u-")));
            for (const QChar c : id.mid(2))
                QVERIFY((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'));
            seen.insert(id);
        }
        QVERIFY(seen.size() > 45);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestTerminalSessionPeek)
#include "tst_terminal_session_peek.moc"
