// The secure store against a real gnome-keyring on a private D-Bus session bus
// (scripts/with-session.sh --keyring).

#include "common/test_main.h"
#include "core/storage/secure_store.h"

#include "support/test_keyring/test_keyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <vector>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace QTest {
template<>
inline char *toString(const std::optional<QString> &value)
{
    return value ? QTest::toString(QStringLiteral("\"%1\"").arg(value->left(60))) : qstrdup("null");
}
} // namespace QTest

using quenmar::SecureStore;
using quenmar::StoreError;

namespace {

constexpr const char *kProbeVariable = "QUENMAR_SECURE_STORE_PROBE";
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

// What became of one store operation.
struct Outcome
{
    bool failed = false;
    bool locked = false; // failed with the store's locked error
    QString error;
    std::optional<QString> value;
};

QCoro::Task<Outcome> settle(QCoro::Task<std::optional<QString>> task)
{
    Outcome outcome;
    try {
        outcome.value = co_await task;
    } catch (const StoreError &e) {
        outcome.failed = true;
        outcome.locked = e.locked();
        outcome.error = e.message();
    } catch (...) {
        outcome.failed = true;
        outcome.error = QStringLiteral("an exception other than StoreError");
    }
    co_return outcome;
}

QCoro::Task<Outcome> settle(QCoro::Task<void> task)
{
    Outcome outcome;
    try {
        co_await task;
    } catch (const StoreError &e) {
        outcome.failed = true;
        outcome.locked = e.locked();
        outcome.error = e.message();
    } catch (...) {
        outcome.failed = true;
        outcome.error = QStringLiteral("an exception other than StoreError");
    }
    co_return outcome;
}

template<typename T>
Outcome run(QCoro::Task<T> task)
{
    return QCoro::waitFor(settle(std::move(task)));
}

// Awaits the task and fails the test when it fails.
#define STORE_OK(task)                                                                                                 \
    do {                                                                                                               \
        const Outcome outcome_ = run(task);                                                                            \
        QVERIFY2(!outcome_.failed, qPrintable(outcome_.error));                                                        \
    } while (false)

#define STORE_READS(store, key, expected)                                                                              \
    do {                                                                                                               \
        const Outcome outcome_ = run((store).read(key));                                                               \
        QVERIFY2(!outcome_.failed, qPrintable(outcome_.error));                                                        \
        QCOMPARE(outcome_.value, std::optional<QString>(expected));                                                    \
    } while (false)

using quenmar::testing::callSecrets;
using quenmar::testing::defaultCollection;
using quenmar::testing::lockKeyring;
using quenmar::testing::restartKeyringService;
using quenmar::testing::unlockKeyring;

// Number of items, locked or not, that carry all the attributes.
int countItems(const QMap<QString, QString> &attributes)
{
    const QDBusMessage reply =
        callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return -1;
    return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).size()
               + qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(1)).size());
}

struct KeyCase
{
    const char *key;
    QString value;
};

// Every key the application keeps, with a value of the kind it holds, and a few values that are
// easy to get wrong (empty text, quotes, line breaks, non-ASCII, a long text).
std::vector<KeyCase> keyCases()
{
    QString longCache = QStringLiteral(R"({"at":"2026-12-16T05:00:00Z","latest_build":"1.4.2","machines":[)");
    for (int i = 0; i < 600; ++i) {
        if (i > 0)
            longCache += QLatin1Char(',');
        longCache += QStringLiteral(R"({"id":"m-%1","label":"Büro \"Rechner\" %1","last_seen":1765860000})").arg(i);
    }
    longCache += QStringLiteral("]}");
    return {
        {"session:token", QStringLiteral("tok_9f2c4e1a.b7d0-33")},
        {"quenmar:device:key", QStringLiteral("4c1f0e9a2b7d86c35e0f1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f")},
        {"tofu:m-7f3e", QStringLiteral("SHA256:q0bW3yDkq2bX7Kp3mTn1Z8cF9vR4sL6uH2jN5eA0wYg")},
        {"quenmar:dk", QStringLiteral("3q2+7wABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhs=")},
        {"cache:machines", longCache},
        {"push:enabled", QStringLiteral("0")},
        {"push:token", QString()},
        {"notify:muted", QStringLiteral(R"(["m-1|s-2","m-3|s-4"])")},
        {"launch:recent", QStringLiteral("{\"m-1\": [\n  {\"cmd\": \"claude\", \"cwd\": \"/home/zoë/src\"}\n]}")},
        {"session:view", QStringLiteral("chat")},
        {"term:fontsize", QStringLiteral("13.0")},
        {"theme:mode", QStringLiteral("dark")},
        {"quenmar:wallpaper", QStringLiteral(R"({"kind":"custom","path":"/tmp/w\\a l.png","dim":0.25})")},
        {"quenmar:view", QStringLiteral("grid")},
        {"quenmar:cols", QStringLiteral("3")},
        {"quenmar:order:all", QStringLiteral(R"(["m-1/s-1","m-2/s-9"])")},
        {"quenmar:layout:m-1", QStringLiteral("{\"panes\":[\"s-1\",\"s-2\"],\"note\":\"✓ 日本\"}")},
    };
}

} // namespace

class TestSecureStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void everyKeyRoundTrips_data();
    void everyKeyRoundTrips();
    void deleteAllRemovesOnlyThisApplication();
    void writesKeepTheirIssueOrder_data();
    void writesKeepTheirIssueOrder();
    void lockedKeyringIsAnError_data();
    void lockedKeyringIsAnError();
    void missingSecretServiceIsAnError_data();
    void missingSecretServiceIsAnError();
    void restartedKeyringServiceIsReachedAgain();
};

void TestSecureStore::initTestCase()
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QVERIFY2(!qEnvironmentVariableIsEmpty("QUENMAR_TEST_KEYRING_PASSWORD"),
             "run this test through scripts/with-session.sh --keyring");
    QVERIFY2(!defaultCollection().isEmpty(), "no Secret Service with a default collection on the session bus");
    QVERIFY(!quenmar::testing::keyringLocked());
}

void TestSecureStore::init()
{
    SecureStore store;
    STORE_OK(store.deleteAll());
}

void TestSecureStore::everyKeyRoundTrips_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    for (const KeyCase &c : keyCases())
        QTest::newRow(c.key) << QString::fromLatin1(c.key) << c.value;
}

void TestSecureStore::everyKeyRoundTrips()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    SecureStore store;

    const Outcome absent = run(store.read(key));
    QVERIFY2(!absent.failed, qPrintable(absent.error));
    QVERIFY(!absent.value.has_value());

    STORE_OK(store.write(key, value));
    STORE_READS(store, key, value);

    const QString replacement = QStringLiteral("replaced:") + value;
    STORE_OK(store.write(key, replacement));
    STORE_READS(store, key, replacement);
    // One item per key, however often it was written.
    QCOMPARE(countItems({{QStringLiteral("server"), store.service()}, {QStringLiteral("user"), key}}), 1);

    STORE_OK(store.remove(key));
    STORE_READS(store, key, std::nullopt);
    // Removing an absent key succeeds.
    STORE_OK(store.remove(key));
    STORE_READS(store, key, std::nullopt);
}

void TestSecureStore::deleteAllRemovesOnlyThisApplication()
{
    SecureStore store;
    SecureStore otherApplication(QStringLiteral("quenmar-elsewhere"));
    for (const KeyCase &c : keyCases())
        STORE_OK(store.write(QString::fromLatin1(c.key), c.value));
    STORE_OK(otherApplication.write(QStringLiteral("session:token"), QStringLiteral("theirs")));
    STORE_READS(store, QStringLiteral("session:token"), keyCases().front().value);

    // An item of another program that happens to share the service attribute.
    QProcess secretTool;
    secretTool.start(QStringLiteral("secret-tool"),
                     {QStringLiteral("store"), QStringLiteral("--label=foreign"), QStringLiteral("server"),
                      store.service(), QStringLiteral("user"), QStringLiteral("foreign")});
    QVERIFY2(secretTool.waitForStarted(), "secret-tool (libsecret-tools) is needed");
    secretTool.write("not ours");
    secretTool.closeWriteChannel();
    QVERIFY(secretTool.waitForFinished());
    QCOMPARE(secretTool.exitCode(), 0);
    const QMap<QString, QString> foreign{{QStringLiteral("server"), store.service()},
                                         {QStringLiteral("user"), QStringLiteral("foreign")}};
    QCOMPARE(countItems(foreign), 1);

    STORE_OK(store.deleteAll());

    for (const KeyCase &c : keyCases())
        STORE_READS(store, QString::fromLatin1(c.key), std::nullopt);
    STORE_READS(otherApplication, QStringLiteral("session:token"), QStringLiteral("theirs"));
    QCOMPARE(countItems(foreign), 1);

    // Wiping an empty store succeeds, and the store works afterwards.
    STORE_OK(store.deleteAll());
    STORE_OK(store.write(QStringLiteral("push:enabled"), QStringLiteral("1")));
    STORE_READS(store, QStringLiteral("push:enabled"), QStringLiteral("1"));

    STORE_OK(otherApplication.deleteAll());
}

void TestSecureStore::writesKeepTheirIssueOrder_data()
{
    // Operations on one key, all issued before any is awaited: "=v" writes v, "-" removes the
    // key, "*" wipes the store.
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<std::optional<QString>>("expected");
    QStringList manyWrites;
    for (int i = 1; i <= 20; ++i)
        manyWrites << QStringLiteral("=%1.0").arg(i);
    QTest::newRow("twenty writes") << manyWrites << std::optional<QString>(QStringLiteral("20.0"));
    QTest::newRow("write, remove, write")
        << QStringList{"=a", "-", "=b"} << std::optional<QString>(QStringLiteral("b"));
    QTest::newRow("removes and writes alternate")
        << QStringList{"=a", "-", "=b", "-", "=c", "-", "=d"} << std::optional<QString>(QStringLiteral("d"));
    QTest::newRow("ends with a remove") << QStringList{"=a", "=b", "-"} << std::optional<QString>();
    QTest::newRow("wipe between writes") << QStringList{"=a", "*", "=b"} << std::optional<QString>(QStringLiteral("b"));
    QTest::newRow("ends with a wipe") << QStringList{"=a", "=b", "*"} << std::optional<QString>();
}

void TestSecureStore::writesKeepTheirIssueOrder()
{
    QFETCH(QStringList, operations);
    QFETCH(std::optional<QString>, expected);
    const QString key = QStringLiteral("term:fontsize");
    SecureStore store;

    std::vector<QCoro::Task<Outcome>> pending;
    for (const QString &op : operations) {
        if (op.startsWith(QLatin1Char('=')))
            pending.push_back(settle(store.write(key, op.mid(1))));
        else if (op == QLatin1String("-"))
            pending.push_back(settle(store.remove(key)));
        else
            pending.push_back(settle(store.deleteAll()));
    }
    const Outcome last = run(store.read(key));
    for (auto &task : pending) {
        const Outcome outcome = QCoro::waitFor(task);
        QVERIFY2(!outcome.failed, qPrintable(outcome.error));
    }
    QVERIFY2(!last.failed, qPrintable(last.error));
    QCOMPARE(last.value, expected);
}

void TestSecureStore::lockedKeyringIsAnError_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("read a stored key") << QStringLiteral("read stored");
    QTest::newRow("read an absent key") << QStringLiteral("read absent");
    QTest::newRow("write") << QStringLiteral("write");
    QTest::newRow("remove a stored key") << QStringLiteral("remove stored");
    QTest::newRow("remove an absent key") << QStringLiteral("remove absent");
    QTest::newRow("delete all") << QStringLiteral("delete all");
}

void TestSecureStore::lockedKeyringIsAnError()
{
    QFETCH(QString, operation);
    const QString stored = QStringLiteral("quenmar:device:key");
    const QString absent = QStringLiteral("tofu:m-never");
    SecureStore store;
    STORE_OK(store.write(stored, QStringLiteral("kept")));

    QVERIFY(lockKeyring());
    Outcome outcome;
    if (operation == QLatin1String("read stored"))
        outcome = run(store.read(stored));
    else if (operation == QLatin1String("read absent"))
        outcome = run(store.read(absent));
    else if (operation == QLatin1String("write"))
        outcome = run(store.write(stored, QStringLiteral("changed")));
    else if (operation == QLatin1String("remove stored"))
        outcome = run(store.remove(stored));
    else if (operation == QLatin1String("remove absent"))
        outcome = run(store.remove(absent));
    else
        outcome = run(store.deleteAll());
    QVERIFY(unlockKeyring());

    QVERIFY2(outcome.failed, "a locked keyring was not reported");
    // As the locked keyring it is, which the user can mend, not as any failure.
    QVERIFY2(outcome.locked, qPrintable(outcome.error));
    QVERIFY(!outcome.value.has_value());
    QVERIFY(!outcome.error.isEmpty());
    // Nothing was lost or changed while the keyring was locked.
    STORE_READS(store, stored, QStringLiteral("kept"));
    STORE_READS(store, absent, std::nullopt);
}

// The keyring service goes away and comes back (a restart, a new login): the same store reads
// and writes again, without the program starting again.
void TestSecureStore::restartedKeyringServiceIsReachedAgain()
{
    const QString key = QStringLiteral("session:token");
    SecureStore store;
    STORE_OK(store.write(key, QStringLiteral("before")));
    STORE_READS(store, key, QStringLiteral("before"));
    QVERIFY(restartKeyringService());
    STORE_READS(store, key, QStringLiteral("before"));
    STORE_OK(store.write(key, QStringLiteral("after")));
    STORE_READS(store, key, QStringLiteral("after"));
    STORE_OK(store.remove(key));
    STORE_READS(store, key, std::nullopt);
}

void TestSecureStore::missingSecretServiceIsAnError_data()
{
    QTest::addColumn<bool>("busRuns");
    QTest::newRow("a session bus without the Secret Service") << true;
    QTest::newRow("no session bus at all") << false;
}

// Runs every operation in a child process whose session bus has no Secret Service.
void TestSecureStore::missingSecretServiceIsAnError()
{
    QFETCH(bool, busRuns);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QProcess bus;
    QString address = QStringLiteral("unix:path=%1/no-bus").arg(dir.path());
    if (busRuns) {
        // A bare session bus: no service files, so nothing can be activated on it.
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(dir.path())
                         .toUtf8());
        config.close();
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted());
        while (!bus.canReadLine() && bus.waitForReadyRead(20000)) {}
        address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY2(!address.isEmpty(), "the bare bus did not start");
    }

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QString::fromLatin1(kProbeVariable), QStringLiteral("1"));
    probe.setProcessEnvironment(env);
    // The area's test executable runs this test when given its name.
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral(QUENMAR_TEST_UNIT)});
    QVERIFY(probe.waitForFinished(60000));
    if (bus.state() != QProcess::NotRunning) {
        bus.terminate();
        bus.waitForFinished();
    }
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines,
             (QStringList{"write: StoreError", "read: StoreError", "read absent: StoreError", "remove: StoreError",
                          "delete all: StoreError"}));
}

// The child side of missingSecretServiceIsAnError: one line per operation, naming its outcome.
static int runProbe()
{
    SecureStore store;
    const auto report = [](const char *name, const Outcome &outcome) {
        QString what;
        if (outcome.failed)
            what = outcome.error.startsWith(QLatin1String("an exception other")) ? outcome.error
                                                                                 : QStringLiteral("StoreError");
        else if (outcome.value)
            what = QStringLiteral("value ") + *outcome.value;
        else
            what = QStringLiteral("no error");
        std::printf("%s: %s\n", name, qPrintable(what));
        if (outcome.failed)
            std::fprintf(stderr, "%s: %s\n", name, qPrintable(outcome.error));
    };
    report("write", run(store.write(QStringLiteral("session:token"), QStringLiteral("t"))));
    report("read", run(store.read(QStringLiteral("session:token"))));
    report("read absent", run(store.read(QStringLiteral("tofu:m-never"))));
    report("remove", run(store.remove(QStringLiteral("session:token"))));
    report("delete all", run(store.deleteAll()));
    std::fflush(stdout);
    return 0;
}

namespace {

int runTest(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kProbeVariable))
        return runProbe();
    TestSecureStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

} // namespace

QUENMAR_TEST_CUSTOM_MAIN(runTest)

#include "tst_secure_store.moc"
