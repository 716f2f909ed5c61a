#include "common/test_main.h"
#include "core/session/session_errors.h"
#include "core/session/terminal_session.h"

#include "fake_daemon.h"
#include "support/slow_store.h"

#include <QCoro/QCoroTimer>
#include <QtTest>

using namespace quenmar;
using namespace std::chrono_literals;
using quenmar::testing::FakeDaemon;
using quenmar::testing::SlowStore;
using wire::OrderedJson;

namespace {

const QString kMachine = QStringLiteral("m-1");
const QString kS = QStringLiteral("s-abc123");

// One session over a fake daemon, with everything it emits recorded.
struct Rig
{
    explicit Rig(TerminalSession::Timings timings = fastTimings(), std::shared_ptr<KeyValueStore> kv = nullptr)
        : store(kv ? kv : std::make_shared<InMemoryKeyValueStore>()), device(makeDevice()),
          daemon(kMachine, device.pub), pins(*store)
    {
        session = std::make_unique<TerminalSession>(daemon.makeRelay(), kMachine, device, pins, timings);
        QObject::connect(session.get(), &TerminalSession::output, [this](const OutputEvent &e) {
            if (e.size)
                outputs << QStringLiteral("size:") + e.size->toString();
            else
                outputs << QString::fromUtf8(e.bytes);
            if (e.replay)
                replayed << QString::fromUtf8(e.bytes);
        });
        QObject::connect(session.get(), &TerminalSession::security,
                         [this](const crypto::MitmError &e) { security << e.toString(); });
        QObject::connect(session.get(), &TerminalSession::refusal, [this](const QString &t) { refusals << t; });
        QObject::connect(session.get(), &TerminalSession::sessionsChanged, [this](const SessionMap &m) { maps << m; });
    }

    static TerminalSession::Timings fastTimings()
    {
        TerminalSession::Timings t;
        t.hold = 150ms;
        t.presence = 20ms;
        t.probe = 150ms;
        t.keyed = 150ms;
        return t;
    }

    static crypto::Device makeDevice() { return crypto::Device::fromSeed(crypto::randomBytes(32)); }

    // Attaches and answers with the keys (and whatever `extra` adds).
    QByteArray attachKeyed(const QString &id = kS, const OrderedJson &extra = {})
    {
        QCoro::waitFor(session->attach(id));
        const QByteArray pub = daemon.helloPub(id);
        daemon.sendKeys(id, pub, extra);
        return pub;
    }

    std::optional<QString> pin() const { return QCoro::waitFor(store->read(QStringLiteral("tofu:") + kMachine)); }

    std::shared_ptr<KeyValueStore> store;
    crypto::Device device;
    FakeDaemon daemon;
    crypto::TofuStore pins;
    std::unique_ptr<TerminalSession> session;
    QStringList outputs;
    QStringList replayed; // bytes of events marked as replay
    QStringList security;
    QStringList refusals;
    QList<SessionMap> maps;
};

OrderedJson replayFlag()
{
    OrderedJson j;
    j["replay"] = true;
    return j;
}

QString describeViews(const SessionMap &map)
{
    QStringList out;
    for (const auto &v : map.views())
        out << v->id() + u'=' + toString(v->status()).section(u'.', 1);
    return out.join(u',');
}

} // namespace

class TestTerminalSession final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void earlyOutputShownInArrivalOrderOnceKeyed()
    {
        Rig rig;
        QCoro::waitFor(rig.session->attach(kS));
        rig.daemon.sendOutput(kS, 1, "a");
        rig.daemon.sendOutput(kS, 2, "b");
        QCoreApplication::processEvents();
        QVERIFY(rig.outputs.isEmpty());
        rig.daemon.sendKeys(kS, rig.daemon.helloPub(kS));
        rig.daemon.sendOutput(kS, 3, "c");
        QTRY_COMPARE(rig.outputs, QStringList({"a", "b", "c"}));
        QCOMPARE(rig.daemon.badSignatures, 0);
    }

    // Frames are handled one at a time: output that arrives while the key message still
    // waits for the pin store is shown after it, in order.
    void framesWaitForTheHandlerBeforeThem()
    {
        // Reads finish only after a short wait, so that a key message's handler is still running
        // while later frames arrive.
        Rig rig(Rig::fastTimings(), std::make_shared<SlowStore>(SlowStore::Read, 30ms));
        QCoro::waitFor(rig.session->attach(kS));
        rig.daemon.sendOutput(kS, 1, "early");
        rig.daemon.sendKeys(kS, rig.daemon.helloPub(kS));
        rig.daemon.sendOutput(kS, 2, "late");
        OrderedJson err;
        err["t"] = "error";
        err["message"] = "after";
        rig.daemon.sendControl(QString(), err);
        QTRY_COMPARE(rig.outputs, QStringList({"early", "late"}));
        QTRY_COMPARE(rig.refusals, QStringList({"after"}));
    }

    void outputFloor_data()
    {
        QTest::addColumn<QList<int>>("counters");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("in order") << QList<int>{1, 2, 3} << QStringList{"1", "2", "3"};
        QTest::newRow("repeat dropped") << QList<int>{1, 1, 2} << QStringList{"1", "2"};
        QTest::newRow("older dropped") << QList<int>{5, 3, 6} << QStringList{"5", "6"};
        QTest::newRow("gap accepted") << QList<int>{1, 3} << QStringList{"1", "3"};
        QTest::newRow("zero first") << QList<int>{0, 0, 1} << QStringList{"0", "1"};
    }

    void outputFloor()
    {
        QFETCH(QList<int>, counters);
        QFETCH(QStringList, shown);
        Rig rig;
        rig.attachKeyed();
        for (int c : counters)
            rig.daemon.sendOutput(kS, uint64_t(c), QByteArray::number(c));
        rig.daemon.sendOutput(kS, 1000, "end");
        shown << "end";
        QTRY_COMPARE(rig.outputs, shown);
    }

    void tamperedOutputDoesNotMoveTheFloor()
    {
        Rig rig;
        rig.attachKeyed();
        // Counter 9 with a box sealed for counter 1: does not open, floor stays.
        QByteArray c9(8, 0);
        c9[7] = 9;
        QByteArray c1(8, 0);
        c1[7] = 1;
        rig.daemon.sendFrame(relay::FrameType::data, kS,
                             c9 + crypto::seal(rig.daemon.sessionKey(kS), "bad", kS.toUtf8() + "|o|" + c1));
        rig.daemon.sendFrame(relay::FrameType::data, kS, QByteArray("short"));
        rig.daemon.sendOutput(kS, 2, "two");
        QTRY_COMPARE(rig.outputs, QStringList({"two"}));
    }

    void replayFirstThenHeldAboveIt()
    {
        Rig rig;
        const QByteArray pub = rig.attachKeyed(kS, replayFlag());
        for (int c : {5, 6, 7})
            rig.daemon.sendOutput(kS, uint64_t(c), QByteArray::number(c));
        QCoreApplication::processEvents();
        QVERIFY(rig.outputs.isEmpty()); // held until the replay
        rig.daemon.sendReplay(kS, pub, "R", 6);
        QTRY_COMPARE(rig.outputs, QStringList({"R", "7"}));
        QCOMPARE(rig.replayed, QStringList({"R"})); // only the replay's bytes are marked
        rig.daemon.sendOutput(kS, 6, "again");
        rig.daemon.sendOutput(kS, 8, "8");
        QTRY_COMPARE(rig.outputs, QStringList({"R", "7", "8"}));
    }

    void replayBeforeKeyIsOpenedWithIt()
    {
        Rig rig;
        QCoro::waitFor(rig.session->attach(kS));
        const QByteArray pub = rig.daemon.helloPub(kS);
        rig.daemon.sendOutput(kS, 3, "3");
        rig.daemon.sendReplay(kS, pub, "R", 3);
        rig.daemon.sendOutput(kS, 4, "4");
        rig.daemon.sendKeys(kS, pub, replayFlag());
        QTRY_COMPARE(rig.outputs, QStringList({"R", "4"}));
    }

    void holdEndsAfterItsTimeAndLateReplayIsDropped()
    {
        Rig rig;
        const QByteArray pub = rig.attachKeyed(kS, replayFlag());
        rig.daemon.sendOutput(kS, 1, "1");
        rig.daemon.sendOutput(kS, 2, "2");
        QTRY_COMPARE(rig.outputs, QStringList({"1", "2"})); // released by the hold timer
        rig.daemon.sendReplay(kS, pub, "late", 2);
        rig.daemon.sendOutput(kS, 3, "3");
        QTRY_COMPARE(rig.outputs, QStringList({"1", "2", "3"}));
    }

    void holdEndsBeyondItsByteLimit()
    {
        TerminalSession::Timings t = Rig::fastTimings();
        t.hold = 1h;
        Rig rig(t);
        rig.attachKeyed(kS, replayFlag());
        const QByteArray mib(1024 * 1024, 'x');
        for (int c = 1; c <= 4; ++c)
            rig.daemon.sendOutput(kS, uint64_t(c), mib);
        rig.daemon.sendOutput(kS, 5, "tip"); // 4 MiB + 3 bytes held: released
        QTRY_COMPARE(rig.outputs.size(), 5);
        QCOMPARE(rig.outputs.last(), QStringLiteral("tip"));
    }

    void replayFloorRules_data()
    {
        QTest::addColumn<QList<int>>("live"); // counters shown before the replay arrives
        QTest::addColumn<int>("upto");
        QTest::addColumn<bool>("shown");
        QTest::newRow("above the floor") << QList<int>{} << 4 << true;
        QTest::newRow("equal to the floor") << QList<int>{4} << 4 << false;
        QTest::newRow("below the floor") << QList<int>{9} << 4 << false;
    }

    void replayFloorRules()
    {
        QFETCH(QList<int>, live);
        QFETCH(int, upto);
        QFETCH(bool, shown);
        Rig rig;
        const QByteArray pub = rig.attachKeyed();
        for (int c : live)
            rig.daemon.sendOutput(kS, uint64_t(c), "live");
        rig.daemon.sendReplay(kS, pub, "replay", upto);
        rig.daemon.sendOutput(kS, 100, "end");
        QTRY_COMPARE(rig.outputs.last(), QStringLiteral("end"));
        QCOMPARE(rig.outputs.contains(QStringLiteral("replay")), shown);
    }

    void reattachOnKeptChannelShowsNoLineTwice()
    {
        Rig rig;
        const QByteArray pub1 = rig.attachKeyed(kS, replayFlag());
        rig.daemon.sendReplay(kS, pub1, "R1", 2);
        rig.daemon.sendOutput(kS, 3, "3");
        QTRY_COMPARE(rig.outputs, QStringList({"R1", "3"}));
        // The view attaches again without detaching: the channel, its key and floor are kept.
        const QByteArray pub2 = rig.attachKeyed(kS, replayFlag());
        QVERIFY(pub2 != pub1);
        rig.daemon.sendReplay(kS, pub2, "R1+3", 3);
        rig.daemon.sendOutput(kS, 4, "4");
        QTRY_COMPARE(rig.outputs, QStringList({"R1", "3", "4"}));
        // Input goes out under the new key, counting on.
        rig.session->sendInput(kS, "x");
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 1);
        QCOMPARE(rig.daemon.inputs(kS)[0].pub, pub2);
    }

    void detachThenAttachStartsAfresh()
    {
        Rig rig;
        rig.attachKeyed();
        rig.daemon.sendOutput(kS, 10, "10");
        rig.session->sendInput(kS, "a");
        QTRY_COMPARE(rig.outputs, QStringList({"10"}));
        QCoro::waitFor(rig.session->detach(kS));
        QCOMPARE(rig.daemon.commands("detach").size(), 1);
        QCOMPARE(rig.daemon.count(relay::FrameType::unsub), 1);
        rig.attachKeyed();
        rig.daemon.sendOutput(kS, 2, "2"); // lower than before, shown: a new floor
        rig.session->sendInput(kS, "b");
        QTRY_COMPARE(rig.outputs, QStringList({"10", "2"}));
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 2);
        QCOMPARE(rig.daemon.inputs(kS)[1].counter, uint64_t(0));
    }

    void inputBeforeKeyLeavesInOrder()
    {
        Rig rig;
        QCoro::waitFor(rig.session->attach(kS));
        for (const char *s : {"one", "two", "three"})
            rig.session->sendInput(kS, s);
        QVERIFY(rig.daemon.inputs(kS).isEmpty());
        rig.daemon.sendKeys(kS, rig.daemon.helloPub(kS));
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 3);
        rig.session->sendInput(kS, "four");
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 4);
        const auto in = rig.daemon.inputs(kS);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(in[i].counter, uint64_t(i));
            QCOMPARE(in[i].pub, rig.daemon.helloPub(kS));
        }
        QCOMPARE(in[0].plain, QByteArray("one"));
        QCOMPARE(in[2].plain, QByteArray("three"));
        QCOMPARE(in[3].plain, QByteArray("four"));
    }

    void queuesBeforeKeyAreBounded()
    {
        Rig rig;
        QCoro::waitFor(rig.session->attach(kS));
        // Four fit under the limit (with the frame's counter and box), five do not.
        const QByteArray mib(1024 * 1024 - 64, 'i');
        for (int i = 0; i < 5; ++i) {
            rig.session->sendInput(kS, QByteArray::number(i) + mib);
            rig.daemon.sendOutput(kS, uint64_t(i) + 1, QByteArray::number(i) + mib);
        }
        QCoreApplication::processEvents();
        rig.daemon.sendKeys(kS, rig.daemon.helloPub(kS));
        QTRY_COMPARE(rig.outputs.size(), 4);
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 4);
        // The oldest of each went.
        QVERIFY(rig.outputs[0].startsWith(u'1'));
        QVERIFY(rig.daemon.inputs(kS)[0].plain.startsWith('1'));
        QVERIFY(rig.daemon.inputs(kS)[3].plain.startsWith('4'));
    }

    void resizeBeforeKeyPairIsSentOnceAfterHello()
    {
        Rig rig;
        rig.session->sendInput(kS, "x"); // makes the channel, without a key pair
        rig.session->resize(kS, 100, 30);
        QVERIFY(rig.daemon.commands().isEmpty());
        QCoro::waitFor(rig.session->attach(kS));
        QTRY_COMPARE(rig.daemon.commandTypes(), QStringList({"hello", "resize"}));
        QCOMPARE(QString::fromUtf8(rig.daemon.commands("resize")[0].text),
                 QString::fromUtf8(R"({"t":"resize","cols":100,"rows":30,"pub":"%1"})")
                     .arg(crypto::b64(rig.daemon.helloPub(kS))));
        rig.session->focus(kS, 80, 24);
        QTRY_COMPARE(rig.daemon.commandTypes(), QStringList({"hello", "resize", "focus"}));
    }

    void sizes_data()
    {
        QTest::addColumn<QString>("extra"); // keys of the "size" message beyond "t"
        QTest::addColumn<QString>("shown"); // "" when ignored
        QTest::newRow("mine") << R"("cols":80,"rows":24,"owner":"$PUB")"
                              << "size:PtySize(80x24, mine)";
        QTest::newRow("other owner") << R"("cols":80,"rows":24,"owner":"AAAA")"
                                     << "size:PtySize(80x24)";
        QTest::newRow("no owner") << R"("cols":120,"rows":40)"
                                  << "size:PtySize(120x40)";
        QTest::newRow("one column") << R"("cols":1,"rows":24)"
                                    << "";
        QTest::newRow("fraction") << R"("cols":80.5,"rows":24)"
                                  << "";
        QTest::newRow("string") << R"("cols":"80","rows":24)"
                                << "";
        QTest::newRow("beyond 64 bits") << R"("cols":80,"rows":18446744073709551616)"
                                        << "";
        QTest::newRow("other session") << R"("session":"s-zzzzzz","cols":80,"rows":24)"
                                       << "";
    }

    void sizes()
    {
        QFETCH(QString, extra);
        QFETCH(QString, shown);
        Rig rig;
        const QByteArray pub = rig.attachKeyed();
        extra.replace(QStringLiteral("$PUB"), crypto::b64(pub));
        rig.daemon.sendControlText(kS, (QString::fromUtf8(R"({"t":"size",)") + extra + u'}').toUtf8());
        rig.daemon.sendOutput(kS, 1, "end");
        QTRY_COMPARE(rig.outputs.last(), QStringLiteral("end"));
        QCOMPARE(rig.outputs, shown.isEmpty() ? QStringList({"end"}) : QStringList({shown, "end"}));
    }

    void keySizeComesBeforeAnyOutput()
    {
        Rig rig;
        QCoro::waitFor(rig.session->attach(kS));
        const QByteArray pub = rig.daemon.helloPub(kS);
        rig.daemon.sendOutput(kS, 1, "1");
        OrderedJson extra;
        extra["cols"] = 90;
        extra["rows"] = 30;
        extra["owner"] = crypto::b64(pub).toStdString();
        rig.daemon.sendKeys(kS, pub, extra);
        QTRY_COMPARE(rig.outputs, QStringList({"size:PtySize(90x30, mine)", "1"}));
    }

    void keysForAnEarlierPairAreIgnored()
    {
        Rig rig;
        QCoro::waitFor(rig.session->attach(kS));
        const QByteArray old = rig.daemon.helloPub(kS);
        QCoro::waitFor(rig.session->attach(kS));
        rig.daemon.sendKeys(kS, old);
        rig.daemon.sendOutput(kS, 1, "1");
        rig.session->sendInput(kS, "x");
        QCOMPARE(rig.session->isLost(), false);
        rig.daemon.sendKeys(kS, rig.daemon.helloPub(kS));
        QTRY_COMPARE(rig.outputs, QStringList({"1"}));
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 1);
        QCOMPARE(rig.daemon.inputs(kS)[0].pub, rig.daemon.helloPub(kS));
    }

    void firstContactPinsAfterTheKeyOpens()
    {
        Rig rig;
        rig.attachKeyed();
        QTRY_VERIFY(rig.pin().has_value());
        QCOMPARE(*rig.pin(), crypto::fingerprint(rig.daemon.identity.pub));
    }

    void garbledFirstContactIsNeverPinned_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("daemonPub not base64") << "daemonPub"
                                              << "!!!";
        QTest::newRow("daemonPub 31 bytes") << "daemonPub" << crypto::b64(QByteArray(31, 'k'));
        QTest::newRow("daemonPub another key, wrap does not open")
            << "daemonPub" << crypto::b64(crypto::generateEphemeral().pub);
        QTest::newRow("wrap garbled") << "wrap" << crypto::b64(QByteArray(60, 'w'));
        QTest::newRow("wrap missing") << "wrap"
                                      << "";
    }

    void garbledFirstContactIsNeverPinned()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        Rig rig;
        QCoro::waitFor(rig.session->attach(kS));
        const QByteArray pub = rig.daemon.helloPub(kS);
        OrderedJson bad;
        bad[field.toStdString()] = value.toStdString();
        rig.daemon.sendKeys(kS, pub, bad);
        rig.session->sendInput(kS, "queued");
        rig.daemon.sendOutput(kS, 1, "1");
        OrderedJson err;
        err["t"] = "error";
        rig.daemon.sendControl(QString(), err); // a marker: everything before it was handled
        QTRY_COMPARE(rig.refusals.size(), 1);
        QVERIFY(!rig.pin().has_value());
        QVERIFY(rig.outputs.isEmpty());
        QVERIFY(rig.security.isEmpty());
        // A sound key message afterwards works and pins the right key.
        rig.daemon.sendKeys(kS, pub);
        QTRY_COMPARE(rig.outputs, QStringList({"1"}));
        QTRY_COMPARE(rig.daemon.inputs(kS).size(), 1);
        QCOMPARE(*rig.pin(), crypto::fingerprint(rig.daemon.identity.pub));
    }

    void changedDaemonKeyFailsTheChannel()
    {
        Rig rig;
        const QString other = crypto::fingerprint(crypto::generateEphemeral().pub);
        QCoro::waitFor(rig.store->write(QStringLiteral("tofu:") + kMachine, other));
        rig.session->sendInput(kS, "before");
        rig.attachKeyed();
        rig.daemon.sendOutput(kS, 1, "1");
        rig.session->sendInput(kS, "after");
        rig.daemon.sendKeys(kS, rig.daemon.helloPub(kS)); // again: the channel is dead
        OrderedJson err;
        err["t"] = "error";
        rig.daemon.sendControl(QString(), err);
        QTRY_COMPARE(rig.refusals.size(), 1);
        QCOMPARE(rig.security, QStringList({QStringLiteral("MitmError(machine=m-1: fingerprint changed)")}));
        QVERIFY(rig.outputs.isEmpty());
        QVERIFY(rig.daemon.inputs(kS).isEmpty());
        QCOMPARE(*rig.pin(), other);
        QVERIFY(!QCoro::waitFor(rig.session->keyed())); // no "files" channel at all
    }

    void largeControlMessagesForOthersAreNotDecoded_data()
    {
        QTest::addColumn<QString>("forPub");
        QTest::addColumn<bool>("handled");
        QTest::newRow("another client") << "b3RoZXI=" << false;
        QTest::newRow("this channel") << "$PUB" << true;
    }

    void largeControlMessagesForOthersAreNotDecoded()
    {
        QFETCH(QString, forPub);
        QFETCH(bool, handled);
        Rig rig;
        const QByteArray pub = rig.attachKeyed();
        forPub.replace(QStringLiteral("$PUB"), crypto::b64(pub));
        const QByteArray text = QByteArray("{\"t\":\"error\",\"forPub\" : \"") + forPub.toUtf8()
            + "\",\"message\":\"big\",\"pad\":\"" + QByteArray(5000, 'p') + "\"}";
        QVERIFY(text.size() > 5000);
        rig.daemon.sendControlText(QString(), text);
        rig.daemon.sendControlText(QString(), R"({"t":"error","message":"small"})");
        QTRY_COMPARE(rig.refusals.last(), QStringLiteral("small"));
        QCOMPARE(rig.refusals.contains(QStringLiteral("big")), handled);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("session channel") << kS << R"({"t":"error","message":"no such session"})"
                                         << "s-abc123: no such session";
        QTest::newRow("machine channel") << ""
                                         << R"({"t":"error","message":"bad signature"})"
                                         << "bad signature";
        QTest::newRow("empty message") << kS << R"({"t":"error","message":""})"
                                       << "The machine refused a command.";
        QTest::newRow("no message") << ""
                                    << R"({"t":"error"})"
                                    << "The machine refused a command.";
        QTest::newRow("message not a string") << ""
                                              << R"({"t":"error","message":7})"
                                              << "The machine refused a command.";
    }

    void refusals()
    {
        QFETCH(QString, channel);
        QFETCH(QString, message);
        Rig rig;
        rig.daemon.sendControlText(channel, message.toUtf8());
        QTRY_COMPARE(rig.refusals.size(), 1);
        QTEST(rig.refusals[0], "expected");
    }

    void badMessagesLoseOnlyThemselves()
    {
        Rig rig;
        const QList<QByteArray> bad = {
            "not json",
            "[1,2]",
            R"({"t":"exited","code":18446744073709551616})",
            R"({"t":"status","status":3})",
            R"({"t":"ports","ports":[{"port":"80"}]})",
            R"({"t":"ports","ports":[3]})",
            "{\"t\":\"error\",\"message\":\"\xff\"}",
        };
        for (const QByteArray &text : bad)
            rig.daemon.sendControlText(kS, text);
        rig.daemon.sendFrame(77, kS, "unknown type");
        rig.daemon.sendControlText(kS, R"({"t":"started","cmd":"bash"})");
        QTRY_COMPARE(rig.maps.size(), 1);
        QCOMPARE(describeViews(rig.maps[0]), QStringLiteral("s-abc123=running"));
        QVERIFY(rig.refusals.isEmpty());
        QVERIFY(rig.session->portList().isEmpty());
    }

    void sessionEvents()
    {
        Rig rig;
        const QString a = QStringLiteral("s-aaaaaa"), b = QStringLiteral("s-bbbbbb"), c = QStringLiteral("s-cccccc");
        rig.daemon.sendControlText(
            QString(),
            QString::fromUtf8(R"({"t":"sessions","caps":["chat"],"sessions":[{"id":"%1"},{"id":"%2"},{"id":"%3"}]})")
                .arg(a, b, c)
                .toUtf8());
        QTRY_COMPARE(rig.maps.size(), 1);
        QVERIFY(rig.session->chatSupported());
        QCoro::waitFor(rig.session->stop(a));
        QCOMPARE(rig.daemon.commands("stop").size(), 1);
        QCOMPARE(rig.daemon.commands("stop")[0].channel, a);
        rig.daemon.sendControlText(a, R"({"t":"exited","code":0})");
        rig.daemon.sendControlText(b, R"({"t":"exited","code":137})");
        rig.daemon.sendControlText(
            QString(),
            QString::fromUtf8(R"({"t":"sessions","sessions":[{"id":"%1","status":"waiting"}]})").arg(c).toUtf8());
        rig.daemon.sendControlText(c, R"({"t":"status","status":"running"})");
        QTRY_COMPARE(rig.maps.size(), 5);
        QCOMPARE(describeViews(rig.maps[1]), QStringLiteral("s-bbbbbb=running,s-cccccc=running")); // stopped: gone
        QCOMPARE(describeViews(rig.maps[2]), QStringLiteral("s-bbbbbb=crashed,s-cccccc=running"));
        QCOMPARE(describeViews(rig.maps[3]), QStringLiteral("s-bbbbbb=crashed,s-cccccc=waiting")); // snapshot keeps b
        QCOMPARE(describeViews(rig.maps[4]), QStringLiteral("s-bbbbbb=crashed,s-cccccc=running"));
        QVERIFY(!rig.session->chatSupported());

        rig.session->dismiss(c); // running: nothing
        QCOMPARE(rig.maps.size(), 5);
        rig.session->dismiss(b);
        QCOMPARE(rig.maps.size(), 6);
        QCOMPARE(describeViews(rig.maps[5]), QStringLiteral("s-cccccc=running"));

        // A status for an unknown session still emits the (unchanged) map.
        rig.daemon.sendControlText(QStringLiteral("s-zzzzzz"), R"({"t":"status","status":"waiting"})");
        QTRY_COMPARE(rig.maps.size(), 7);
        QVERIFY(rig.maps[6].sameAs(rig.maps[5]));
    }

    // A stop the daemon refuses leaves the session running: when it exits later it stays
    // listed as finished. A refusal on another channel leaves a pending stop alone.
    void refusedStopLeavesTheExitListed()
    {
        Rig rig;
        const QString a = QStringLiteral("s-aaaaaa"), b = QStringLiteral("s-bbbbbb");
        rig.daemon.sendControlText(
            QString(),
            QString::fromUtf8(R"({"t":"sessions","sessions":[{"id":"%1"},{"id":"%2"}]})").arg(a, b).toUtf8());
        QTRY_COMPARE(rig.maps.size(), 1);
        QCoro::waitFor(rig.session->stop(a));
        QCoro::waitFor(rig.session->stop(b));
        rig.daemon.sendControlText(a, R"({"t":"error","message":"not allowed"})");
        rig.daemon.sendControlText(QString(), R"({"t":"error","message":"busy"})");
        rig.daemon.sendControlText(a, R"({"t":"exited","code":0})");
        rig.daemon.sendControlText(b, R"({"t":"exited","code":0})");
        QTRY_COMPARE(rig.maps.size(), 3);
        QCOMPARE(rig.refusals, QStringList({"s-aaaaaa: not allowed", "busy"}));
        QCOMPARE(describeViews(rig.maps[1]), QStringLiteral("s-aaaaaa=done,s-bbbbbb=running"));
        QCOMPARE(describeViews(rig.maps[2]), QStringLiteral("s-aaaaaa=done")); // b's stop still stood
    }

    void sessionsStreamFirstValue()
    {
        Rig rig;
        QList<SessionMap> early;
        auto sub1 = rig.session->watchSessions(nullptr, [&](const SessionMap &m) { early << m; });
        QVERIFY(early.isEmpty()); // nothing known yet
        rig.daemon.sendControlText(kS, R"({"t":"started","cmd":"bash"})");
        QTRY_COMPARE(early.size(), 1);
        QList<SessionMap> late;
        auto sub2 = rig.session->watchSessions(nullptr, [&](const SessionMap &m) { late << m; });
        QCOMPARE(late.size(), 1); // the current map first
        QVERIFY(late[0].sameAs(early[0]));
        sub1.cancel();
        rig.daemon.sendControlText(kS, R"({"t":"renamed","name":"x"})");
        QTRY_COMPARE(late.size(), 2);
        QCOMPARE(early.size(), 1);
    }

    void portsStream()
    {
        Rig rig;
        QList<QList<PortInfo>> seen;
        auto sub = rig.session->watchPorts(nullptr, [&](const QList<PortInfo> &p) { seen << p; });
        QVERIFY(seen.isEmpty());
        rig.daemon.sendControlText(QString(), R"({"t":"ports","ports":[{"port":8080,"proc":"node"},{"port":22.0}]})");
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen[0], (QList<PortInfo>{{8080, QStringLiteral("node")}, {22, QString()}}));
        QList<QList<PortInfo>> later;
        auto sub2 = rig.session->watchPorts(nullptr, [&](const QList<PortInfo> &p) { later << p; });
        QCOMPARE(later.size(), 1);
        rig.daemon.sendControlText(QString(), R"({"t":"ports"})");
        QTRY_COMPARE(seen.size(), 2);
        QVERIFY(seen[1].isEmpty());
        QList<QList<PortInfo>> third;
        auto sub3 = rig.session->watchPorts(nullptr, [&](const QList<PortInfo> &p) { third << p; });
        QVERIFY(third.isEmpty()); // an empty list is not handed out first
    }

    void vitalsStream()
    {
        Rig rig;
        QList<MachineVitals> seen;
        auto sub1 = rig.session->watchVitals(nullptr, [&](const MachineVitals &v) { seen << v; });
        auto sub2 = rig.session->watchVitals(nullptr, [&](const MachineVitals &) {});
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].isEmpty());
        QTRY_COMPARE(rig.daemon.commands("limits").size(), 1);
        rig.daemon.sendControlText(QString(), R"({"t":"stats","cpu":12,"mem_used":1,"mem_total":4})");
        rig.daemon.sendControlText(QString(), R"({"t":"stats","cpu":12,"mem_total":0})"); // changes nothing
        rig.daemon.sendControlText(QString(), R"({"t":"agents","agents":["claude"]})");
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen[1].stats()->cpuPct(), 12);
        QCOMPARE(seen[2].agents(), QStringList({"claude"}));
        QCOMPARE(rig.daemon.commands("limits").size(), 1);
        QCOMPARE(rig.daemon.commands("limits")[0].channel, QString());
    }

    void commandBodies()
    {
        Rig rig;
        QCoro::waitFor(rig.session->list());
        QCoro::waitFor(rig.session->start(kS, QStringLiteral("claude"), QStringLiteral("/tmp")));
        QCoro::waitFor(rig.session->rename(kS, QStringLiteral("näme")));
        QCoro::waitFor(rig.session->expose(3000));
        QCoro::waitFor(rig.session->unexpose(3000));
        OrderedJson req;
        req["t"] = "list";
        req["path"] = "";
        QCoro::waitFor(rig.session->command(req));
        QStringList got;
        for (const auto &c : rig.daemon.commands())
            got << c.channel + u' ' + QString::fromUtf8(c.text);
        const QStringList expected({
            R"( {"t":"list"})",
            R"(s-abc123 {"t":"start","cmd":"claude","args":[],"cwd":"/tmp"})",
            QString::fromUtf8(R"(s-abc123 {"t":"rename","name":"näme"})"),
            R"( {"t":"expose","port":3000})",
            R"( {"t":"unexpose","port":3000})",
            R"(files {"t":"list","path":""})",
        });
        QCOMPARE(got, expected);
        QCOMPARE(rig.daemon.badSignatures, 0);
        const QRegularExpression idShape(QStringLiteral("^s-[a-z0-9]{6}$"));
        for (int i = 0; i < 20; ++i)
            QVERIFY(idShape.match(TerminalSession::newSessionId()).hasMatch());
    }

    void commandsWaitForTheRelay()
    {
        const crypto::Device device = crypto::Device::fromSeed(crypto::randomBytes(32));
        FakeDaemon daemon(kMachine, device.pub);
        auto store = std::make_shared<InMemoryKeyValueStore>();
        TerminalSession session(daemon.makeRelay(false), kMachine, device, crypto::TofuStore(*store));
        QCoro::waitFor(session.list());
        QCoro::waitFor(session.attach(kS));
        QVERIFY(daemon.sent.isEmpty());
        daemon.markReady();
        QStringList types;
        for (const auto &f : daemon.sent)
            types << QString::number(f.type);
        QCOMPARE(types, QStringList({"18", "32", "16", "32"})); // presence, list, sub, hello
    }

    void presence()
    {
        Rig rig;
        QTRY_VERIFY(rig.daemon.presences().size() >= 3); // the first, then the beat
        QVERIFY(!rig.daemon.presences().contains(false));
        rig.session->setPresence(false);
        QCOMPARE(rig.daemon.presences().last(), false);
        const QByteArray inactive = R"({"active":false})";
        QCOMPARE(rig.daemon.sent.last().payload, inactive);
    }

    void probe()
    {
        Rig rig;
        auto answer = rig.session->probe();
        QCOMPARE(rig.daemon.count(relay::FrameType::ping), 1);
        rig.daemon.sendControlText(QString(), R"({"t":"whatever"})");
        QVERIFY(QCoro::waitFor(answer));
        QVERIFY(!QCoro::waitFor(rig.session->probe())); // the relay stays silent
        rig.daemon.incoming->addError(QStringLiteral("socket closed"));
        QTRY_VERIFY(rig.session->isLost());
        auto afterLoss = rig.session->probe();
        QVERIFY(afterLoss.isReady());
        QVERIFY(!QCoro::waitFor(afterLoss));
    }

    void lostOnEndCompletesPendingProbes()
    {
        TerminalSession::Timings t = Rig::fastTimings();
        t.probe = 1h;
        Rig rig(t);
        bool lostSignal = false;
        QObject::connect(rig.session.get(), &TerminalSession::linkLost, [&] { lostSignal = true; });
        auto pending = rig.session->probe();
        rig.daemon.incoming->end();
        QVERIFY(!QCoro::waitFor(pending));
        QVERIFY(lostSignal);
        QCoro::waitFor(rig.session->lost());
    }

    void keyedAndChunks()
    {
        Rig rig;
        QVERIFY(!QCoro::waitFor(rig.session->keyed())); // no channel
        QVERIFY_THROWS_EXCEPTION(UploadError,
                                 quenmar::testing::awaitTask(rig.session->putChunks(
                                     QStringLiteral("u-1"), QByteArray("x"), OrderedJson::object(), {}, {})));
        QCoro::waitFor(rig.session->attach(QStringLiteral("files")));
        QVERIFY(!QCoro::waitFor(rig.session->keyed())); // times out without a key
        auto waiting = rig.session->keyed();
        rig.daemon.sendKeys(QStringLiteral("files"), rig.daemon.helloPub(QStringLiteral("files")));
        QVERIFY(QCoro::waitFor(waiting));

        OrderedJson header;
        header["t"] = "put";
        header["path"] = "a/b.bin";
        header["seq"] = "placeholder"; // keeps its place, takes the chunk's value
        QList<double> progress;
        const QByteArray file = crypto::randomBytes(196609);
        QCoro::waitFor(rig.session->putChunks(
            QStringLiteral("u-abc"), file, header, [] { return false; }, [&](double p) { progress << p; }));
        QCOMPARE(progress, QList<double>({0.5, 1.0}));
        const auto puts = rig.daemon.commands("put");
        QCOMPARE(puts.size(), 2);
        QByteArray joined;
        const QByteArray pub = rig.daemon.helloPub(QStringLiteral("files"));
        for (int i = 0; i < 2; ++i) {
            const auto &body = puts[i].body;
            QCOMPARE(puts[i].channel, QStringLiteral("files"));
            QCOMPARE(body["seq"].get<int>(), i);
            QCOMPARE(body["last"].get<bool>(), i == 1);
            QCOMPARE(QString::fromStdString(body["pub"].get<std::string>()), crypto::b64(pub));
            QByteArray seq(8, 0);
            seq[7] = char(i);
            const auto plain = crypto::open(rig.daemon.sessionKey(QStringLiteral("files")),
                                            *crypto::fromB64(QString::fromStdString(body["data"].get<std::string>())),
                                            QByteArray("files|u|u-abc|") + seq + pub);
            QVERIFY(plain);
            QCOMPARE(plain->size(), i == 0 ? 196608 : 1);
            joined += *plain;
        }
        QCOMPARE(joined, file);
        const QByteArray firstEnvelopeBody = *crypto::fromB64(QString::fromStdString(
            wire::parseObject(rig.daemon.sent[rig.daemon.sent.size() - 2].payload)["body"].get<std::string>()));
        const QByteArray expectedStart =
            "{\"t\":\"put\",\"path\":\"a/b.bin\",\"seq\":0,\"upload\":\"u-abc\",\"last\":false,\"pub\":\"";
        QVERIFY(firstEnvelopeBody.startsWith(expectedStart));

        // Cancelled before the first chunk: nothing is sent.
        const int before = rig.daemon.commands("put").size();
        QCoro::waitFor(rig.session->putChunks(QStringLiteral("u-2"), QByteArray(), header, [] { return true; }, {}));
        QCOMPARE(rig.daemon.commands("put").size(), before);
        // An empty file is one empty, last chunk.
        QCoro::waitFor(rig.session->putChunks(QStringLiteral("u-3"), QByteArray(), header, {}, {}));
        QCOMPARE(rig.daemon.commands("put").size(), before + 1);
        QCOMPARE(rig.daemon.commands("put").last().body["last"].get<bool>(), true);

        // A source is read one chunk at a time, each just before it goes out; a piece that
        // cannot be read ends the put with the source's own error.
        QList<std::pair<qint64, int>> reads; // offset read, chunks sent by then
        const UploadSource failing(2 * 196608, [&](qint64 offset, qint64 length) {
            reads.append({offset, int(rig.daemon.commands("put").size())});
            if (offset > 0)
                throw std::runtime_error("the file went away");
            return QByteArray(length, 'a');
        });
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            quenmar::testing::awaitTask(rig.session->putChunks(QStringLiteral("u-4"), failing, header, {}, {})));
        QCOMPARE(reads, (QList<std::pair<qint64, int>>{{0, before + 1}, {196608, before + 2}}));
        QCOMPARE(rig.daemon.commands("put").size(), before + 2);
        // A source that gives less than it was asked for fails as an upload, before anything of
        // that piece goes out.
        const UploadSource shortOne(10, [](qint64, qint64 length) { return QByteArray(length - 1, 'a'); });
        QVERIFY_THROWS_EXCEPTION(
            UploadError,
            quenmar::testing::awaitTask(rig.session->putChunks(QStringLiteral("u-5"), shortOne, header, {}, {})));
        QCOMPARE(rig.daemon.commands("put").size(), before + 2);
    }

    // A wait for the files key ends, without a key, when the engine is disposed or destroyed,
    // the channel is detached, or the channel fails on a changed daemon key: it is not left
    // holding its coroutine until its own (here an hour's) time runs out.
    void keyWaitEndsWithTheEngine_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("disposed") << "dispose";
        QTest::newRow("destroyed") << "destroy";
        QTest::newRow("channel detached") << "detach";
        QTest::newRow("channel failed") << "fail";
    }
    void keyWaitEndsWithTheEngine()
    {
        QFETCH(QString, ending);
        TerminalSession::Timings timings = Rig::fastTimings();
        timings.keyed = std::chrono::hours(1);
        Rig rig(timings);
        if (ending == u"fail") // the daemon's key will not match this pin
            QCoro::waitFor(rig.store->write(QStringLiteral("tofu:") + kMachine,
                                            crypto::fingerprint(crypto::generateEphemeral().pub)));
        QCoro::waitFor(rig.session->attach(QStringLiteral("files")));
        auto waiting = rig.session->keyed();
        QVERIFY(!waiting.isReady());
        if (ending == u"destroy")
            rig.session.reset();
        else if (ending == u"dispose")
            rig.session->dispose();
        else if (ending == u"detach")
            QCoro::waitFor(rig.session->detach(QStringLiteral("files")));
        else
            rig.daemon.sendKeys(QStringLiteral("files"), rig.daemon.helloPub(QStringLiteral("files")));
        QVERIFY(QTest::qWaitFor([&] { return waiting.isReady(); }));
        QVERIFY(!QCoro::waitFor(std::move(waiting)));
        if (ending == u"fail")
            QCOMPARE(rig.security.size(), 1);
    }

    // A channel's own listeners hear that channel's output and size events, in order, and
    // nothing of other channels; cancelling or a destroyed context stops them, and one listener
    // cancelling another during a delivery leaves it unheard.
    void channelOutputListeners()
    {
        Rig rig;
        const QString files = QStringLiteral("files");
        rig.attachKeyed(kS);
        rig.attachKeyed(files);
        QStringList heard, second, withContext;
        StreamSubscription cancelled;
        auto sub = rig.session->watchOutput(nullptr, files, [&](const OutputEvent &e) {
            heard << (e.size ? QStringLiteral("size") : QString::fromUtf8(e.bytes));
            if (e.bytes == "cancel-second")
                cancelled.cancel();
        });
        cancelled = rig.session->watchOutput(nullptr, files,
                                             [&](const OutputEvent &e) { second << QString::fromUtf8(e.bytes); });
        auto context = std::make_unique<QObject>();
        auto contextSub = rig.session->watchOutput(
            context.get(), files, [&](const OutputEvent &e) { withContext << QString::fromUtf8(e.bytes); });

        rig.daemon.sendOutput(kS, 1, "terminal");
        rig.daemon.sendOutput(files, 1, "one");
        OrderedJson size;
        size["t"] = "size";
        size["cols"] = 80;
        size["rows"] = 24;
        rig.daemon.sendControl(files, size);
        rig.daemon.sendOutput(files, 2, "cancel-second");
        QTRY_COMPARE(heard, QStringList({"one", "size", "cancel-second"}));
        QCOMPARE(second, QStringList({"one", ""}));
        QCOMPARE(withContext, QStringList({"one", "", "cancel-second"}));

        context.reset();
        rig.daemon.sendOutput(files, 3, "three");
        QTRY_COMPARE(heard.size(), 4);
        QCOMPARE(second.size(), 2);
        QCOMPARE(withContext.size(), 3);

        sub.cancel();
        rig.daemon.sendOutput(files, 4, "four");
        rig.daemon.sendOutput(kS, 2, "last");
        QTRY_VERIFY(rig.outputs.contains(QStringLiteral("last")));
        QCOMPARE(heard.size(), 4);
    }

    void disposeEndsStreamsAndWork()
    {
        Rig rig;
        bool ended = false;
        auto sub = rig.session->watchVitals(
            nullptr, [](const MachineVitals &) {}, [&] { ended = true; });
        rig.session->dispose();
        QVERIFY(ended);
        QVERIFY(rig.daemon.closed);
        QVERIFY(!QCoro::waitFor(rig.session->probe()));
        QVERIFY(!rig.session->isLost()); // dispose is not a lost link
        rig.daemon.sendControlText(kS, R"({"t":"started"})");
        QCoreApplication::processEvents();
        QVERIFY(rig.maps.isEmpty());
    }

    // An engine torn down while its reader waits for the next frame ends that reader, even
    // when the transport never reports an end (a socket torn down with its owner): nothing of
    // the reader, and not the relay's message stream, stays behind.
    void teardownEndsTheWaitingReader_data()
    {
        QTest::addColumn<bool>("disposeFirst");
        QTest::newRow("destroyed") << false;
        QTest::newRow("disposed, then destroyed") << true;
    }
    void teardownEndsTheWaitingReader()
    {
        QFETCH(bool, disposeFirst);
        auto incoming = std::make_shared<relay::MessageStream>();
        auto ready = std::make_shared<relay::ReadySignal>();
        ready->complete();
        auto link = relay::Relay::fromParts(
            incoming, [](const QByteArray &) {}, []() -> QCoro::Task<void> { co_return; }, ready);
        const std::weak_ptr<relay::MessageStream> stream = incoming;
        incoming.reset();
        InMemoryKeyValueStore store;
        crypto::TofuStore pins(store);
        auto session = std::make_unique<TerminalSession>(std::move(link), kMachine, Rig::makeDevice(), pins);
        QVERIFY(!stream.expired()); // the relay's own
        if (disposeFirst)
            session->dispose();
        session.reset();
        QVERIFY(stream.expired());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestTerminalSession)
#include "tst_terminal_session.moc"
