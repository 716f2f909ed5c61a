// The daemon's building blocks on their own: command checks, the replay buffer, the readers of
// /proc, and the exchange folder's path rules.

#include "common/test_main.h"
#include "daemon/command_auth.h"
#include "daemon/daemon_crypto.h"
#include "daemon/file_exchange.h"
#include "daemon/machine_vitals.h"
#include "daemon/pty_session.h"

#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quenmar::standin::daemon;

namespace {

const QString kMachine = QStringLiteral("m-unit");
constexpr int64_t kNow = 1'700'000'000'000;

// An envelope signed with the client library's primitives, so both sides' readings of the
// layout must agree for it to pass.
QByteArray envelope(const QByteArray &seed, const QString &machine, const QString &channel, int64_t ts,
                    const QByteArray &nonce, const QByteArray &body)
{
    namespace qc = quenmar::crypto;
    const QByteArray msg = QByteArray(qc::kCommandLabel) + '|' + machine.toUtf8() + '|' + channel.toUtf8() + '|'
        + QByteArray::number(qlonglong(ts)) + '|' + nonce + body;
    OrderedJson env;
    env["dev"] = qc::b64(qc::ed25519PublicKey(seed)).toStdString();
    env["ts"] = ts;
    env["nonce"] = qc::b64(nonce).toStdString();
    env["body"] = qc::b64(body).toStdString();
    env["sig"] = qc::b64(qc::ed25519Sign(seed, msg)).toStdString();
    return QByteArray::fromStdString(env.dump());
}

} // namespace

class DaemonUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void primitivesAgreeWithTheClient();
    void commandChecks_data();
    void commandChecks();
    void nonceIsRememberedOnlyAfterAcceptance();
    void replayBufferKeepsTheNewestWithinBudget_data();
    void replayBufferKeepsTheNewestWithinBudget();
    void procReaders();
    void exchangePaths_data();
    void exchangePaths();
};

void DaemonUnits::primitivesAgreeWithTheClient()
{
    namespace qc = quenmar::crypto;
    QCOMPARE(QByteArray(kKeyWrapLabel), QByteArray(qc::kKeyWrapLabel));
    QCOMPARE(QByteArray(kCommandLabel), QByteArray(qc::kCommandLabel));
    const auto client = qc::generateEphemeral();
    const X25519Pair daemon = x25519Generate();
    QCOMPARE(deriveWrapKey(daemon.priv, client.pub, QStringLiteral("s-abc123")),
             qc::deriveWrapKey(client.priv, daemon.pub, QStringLiteral("s-abc123")));
    QVERIFY(deriveWrapKey(daemon.priv, client.pub, QStringLiteral("s-abc123"))
            != deriveWrapKey(daemon.priv, client.pub, QStringLiteral("s-abc124")));
    const QByteArray key = randomBytes(32);
    QCOMPARE(*qc::open(key, seal(key, "hi", "s|o"), "s|o"), QByteArray("hi"));
    QCOMPARE(*open(key, qc::seal(key, "yo", "s|i"), "s|i"), QByteArray("yo"));
    QVERIFY(!open(key, qc::seal(key, "yo", "s|i"), "s|o"));
    QVERIFY(!open(key, QByteArray(27, 'x'), {}));
    QCOMPARE(fingerprint(daemon.pub), qc::fingerprint(daemon.pub));
    QCOMPARE(u64(0x0102030405060708ULL), QByteArray::fromHex("0102030405060708"));
    QCOMPARE(readU64(u64(0xfedcba9876543210ULL).constData()), 0xfedcba9876543210ULL);
    QVERIFY(!unb64(QStringLiteral("abc")));  // missing padding
    QVERIFY(!unb64(QStringLiteral("ab-_"))); // URL alphabet
}

void DaemonUnits::commandChecks_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("outcome");
    using O = CommandVerifier::Outcome;
    QTest::newRow("good") << "good" << int(O::Accepted);
    QTest::newRow("ts at the window's edge") << "edge" << int(O::Accepted);
    QTest::newRow("ts past the window") << "old" << int(O::Stale);
    QTest::newRow("ts from the future") << "future" << int(O::Stale);
    QTest::newRow("other channel") << "channel" << int(O::BadSignature);
    QTest::newRow("other machine") << "machine" << int(O::BadSignature);
    QTest::newRow("unenrolled") << "stranger" << int(O::Unenrolled);
    QTest::newRow("ts as text") << "tstext" << int(O::Malformed);
    QTest::newRow("short nonce") << "nonce" << int(O::Malformed);
    QTest::newRow("body not an object") << "array" << int(O::Malformed);
    QTest::newRow("body without t") << "not" << int(O::Malformed);
    QTest::newRow("deeply nested") << "deep" << int(O::Malformed);
}

void DaemonUnits::commandChecks()
{
    QFETCH(QString, variant);
    QFETCH(int, outcome);
    const QByteArray seed = randomBytes(32), strangerSeed = randomBytes(32);
    const QString dev = b64(ed25519FromSeed(seed).pub);
    int reloads = 0;
    CommandVerifier v(
        kMachine,
        [&](const QString &d, bool reload) {
            reloads += reload;
            return d == dev;
        },
        300000);
    QByteArray body = R"({"t":"list"})";
    int64_t ts = kNow;
    QString channel = QStringLiteral("s-abc123"), signedChannel = channel, machine = kMachine;
    QByteArray nonce = randomBytes(16);
    QByteArray useSeed = seed;
    if (variant == QLatin1String("edge"))
        ts = kNow - 300000;
    else if (variant == QLatin1String("old"))
        ts = kNow - 300001;
    else if (variant == QLatin1String("future"))
        ts = kNow + 300001;
    else if (variant == QLatin1String("channel"))
        signedChannel = QString();
    else if (variant == QLatin1String("machine"))
        machine = QStringLiteral("m-other");
    else if (variant == QLatin1String("stranger"))
        useSeed = strangerSeed;
    else if (variant == QLatin1String("nonce"))
        nonce = randomBytes(15);
    else if (variant == QLatin1String("array"))
        body = "[1]";
    else if (variant == QLatin1String("not"))
        body = R"({"type":"list"})";
    else if (variant == QLatin1String("deep"))
        body = "{\"t\":\"list\",\"x\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}";
    QByteArray env = envelope(useSeed, machine, signedChannel, ts, nonce, body);
    if (variant == QLatin1String("tstext"))
        env.replace(QByteArray("\"ts\":") + QByteArray::number(qlonglong(ts)),
                    QByteArray("\"ts\":\"") + QByteArray::number(qlonglong(ts)) + '"');
    const auto r = v.verify(env, channel, kNow);
    QCOMPARE(int(r.outcome), outcome);
    if (r.outcome == CommandVerifier::Outcome::Accepted) {
        QCOMPARE(QString::fromStdString(r.body["t"].get<std::string>()), QStringLiteral("list"));
        QCOMPARE(reloads, 0);
    }
    if (variant == QLatin1String("stranger"))
        QCOMPARE(reloads, 1); // an unknown key makes the enrolled list be read again once
}

void DaemonUnits::nonceIsRememberedOnlyAfterAcceptance()
{
    const QByteArray seed = randomBytes(32);
    const QString dev = b64(ed25519FromSeed(seed).pub);
    bool enrolled = false;
    CommandVerifier v(
        kMachine, [&](const QString &d, bool) { return enrolled && d == dev; }, 300000);
    const QByteArray nonce = randomBytes(16);
    const QByteArray env = envelope(seed, kMachine, QString(), kNow, nonce, R"({"t":"list"})");
    // Refused while unenrolled, then accepted once enrolled, then a replay.
    QCOMPARE(v.verify(env, QString(), kNow).outcome, CommandVerifier::Outcome::Unenrolled);
    enrolled = true;
    QCOMPARE(v.verify(env, QString(), kNow).outcome, CommandVerifier::Outcome::Accepted);
    QCOMPARE(v.verify(env, QString(), kNow + 1000).outcome, CommandVerifier::Outcome::Replayed);
    // The same nonce from another time is still a replay while that time is in the window.
    const QByteArray later = envelope(seed, kMachine, QString(), kNow + 1000, nonce, R"({"t":"list"})");
    QCOMPARE(v.verify(later, QString(), kNow + 1000).outcome, CommandVerifier::Outcome::Replayed);
}

void DaemonUnits::replayBufferKeepsTheNewestWithinBudget_data()
{
    QTest::addColumn<int>("budget");
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("upto");
    QTest::newRow("empty") << 10 << QStringList{} << QByteArray() << 0;
    QTest::newRow("fits") << 10 << QStringList{"ab", "cd"} << QByteArray("abcd") << 2;
    QTest::newRow("oldest dropped") << 5 << QStringList{"abc", "de", "fg"} << QByteArray("defg") << 3;
    QTest::newRow("exactly the budget") << 4 << QStringList{"ab", "cd"} << QByteArray("abcd") << 2;
    QTest::newRow("one chunk over budget") << 3 << QStringList{"ab", "cdefg"} << QByteArray("efg") << 2;
}

void DaemonUnits::replayBufferKeepsTheNewestWithinBudget()
{
    QFETCH(int, budget);
    QFETCH(QStringList, chunks);
    QFETCH(QByteArray, contents);
    QFETCH(int, upto);
    ReplayBuffer buf(budget);
    uint64_t counter = 0;
    for (const QString &c : chunks)
        buf.append(++counter, c.toUtf8());
    QCOMPARE(buf.contents(), contents);
    QCOMPARE(int(buf.upto()), upto);
    QVERIFY(buf.size() <= budget);
    QCOMPARE(buf.isEmpty(), contents.isEmpty());
}

void DaemonUnits::procReaders()
{
    const QByteArray stat1 = "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n";
    const QByteArray stat2 = "cpu  150 0 150 750 150 0 0 0 0 0\n";
    const auto a = parseCpuTimes(stat1), b = parseCpuTimes(stat2);
    QVERIFY(a && b);
    QCOMPARE(cpuPercent(*a, *b), 50.0); // 100 busy of 200 ticks
    QCOMPARE(cpuPercent(*b, *a), 0.0);  // a counter that went back
    QVERIFY(!parseCpuTimes("intr 1 2 3\n"));
    QVERIFY(!parseCpuTimes("cpu  1 x 3 4 5\n"));

    const auto mem = parseMemInfo("MemTotal:       16000 kB\nMemFree:  1 kB\nMemAvailable:    4000 kB\n");
    QVERIFY(mem);
    QCOMPARE(mem->total, int64_t(16000) * 1024);
    QCOMPARE(mem->used, int64_t(12000) * 1024);
    QVERIFY(!parseMemInfo("MemTotal: 0 kB\nMemAvailable: 0 kB\n"));
    QVERIFY(!parseMemInfo("MemTotal: 10 kB\n"));

    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0\n"
        "   1: 0100007F:A2C4 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 4343 1 0\n"
        "   2: garbage\n";
    const auto socks = parseListeningSockets(tcp);
    QCOMPARE(socks.size(), size_t(1));
    QCOMPARE(socks[0].port, 8080);
    QCOMPARE(socks[0].inode, uint64_t(4242));
    const QByteArray tcp6 = "  sl  local_address                         remote_address                        st\n"
                            "   0: 00000000000000000000000000000000:0016 00000000000000000000000000000000:0000 0A "
                            "00000000:00000000 00:00000000 00000000     0        0 777 1\n";
    QCOMPARE(parseListeningSockets(tcp6).at(0).port, 22);
}

void DaemonUnits::exchangePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("mustExist");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("root") << "" << true << true;
    QTest::newRow("file") << "in/file.txt" << true << true;
    QTest::newRow("new file") << "in/new.txt" << false << true;
    QTest::newRow("missing file") << "in/new.txt" << true << false;
    QTest::newRow("link inside") << "alias/file.txt" << true << true;
    QTest::newRow("absolute") << "/etc/passwd" << true << false;
    QTest::newRow("dot-dot") << "in/../../x" << false << false;
    QTest::newRow("dot") << "./in" << true << false;
    QTest::newRow("double slash") << "in//file.txt" << true << false;
    QTest::newRow("trailing slash") << "in/" << true << false;
    QTest::newRow("link out") << "escape" << true << false;
    QTest::newRow("through link out") << "escape/anything" << false << false;
    QTest::newRow("dangling link") << "dangling" << false << false;
    QTest::newRow("backslash") << "in\\file.txt" << true << false;
}

void DaemonUnits::exchangePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, mustExist);
    QFETCH(bool, accepted);
    QTemporaryDir tmp, outside;
    const QString root = tmp.path() + QStringLiteral("/root");
    QDir().mkpath(root + QStringLiteral("/in"));
    QFile f(root + QStringLiteral("/in/file.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QFile::link(root + QStringLiteral("/in"), root + QStringLiteral("/alias"));
    QFile::link(outside.path(), root + QStringLiteral("/escape"));
    QFile::link(outside.path() + QStringLiteral("/nothing"), root + QStringLiteral("/dangling"));
    FileExchange ex(root);
    const auto r = ex.resolve(path, mustExist);
    QCOMPARE(r.has_value(), accepted);
    if (r) {
        QVERIFY(*r == ex.root() || r->startsWith(ex.root() + QLatin1Char('/')));
    }
}

QUENMAR_TEST_GUILESS_MAIN(DaemonUnits)
#include "tst_daemon_units.moc"
