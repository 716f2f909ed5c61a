// Strict reading of the service's records: required keys, wrong types, the integer rules
// and the defaults, one table of cases per record kind.
#include "common/test_main.h"
#include "core/api/records.h"
#include "core/session/session_model.h"
#include "core/wire/strict_json.h"

#include <QtTest>

#include <functional>

using namespace quenmar;

namespace {

QString opt(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("null");
}

QString opt(const std::optional<int64_t> &v)
{
    return v ? QString::number(*v) : QStringLiteral("null");
}

QString flag(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Each reader renders its record as one line, so a table row can state every field.
const QMap<QString, std::function<QString(const wire::Json &)>> &readers()
{
    static const QMap<QString, std::function<QString(const wire::Json &)>> map{
        {"Machine",
         [](const wire::Json &j) {
             const Machine m = Machine::fromJson(j);
             return QStringLiteral("%1|%2|%3|%4").arg(m.id, m.label, opt(m.lastSeen), opt(m.build));
         }},
        {"Credential",
         [](const wire::Json &j) {
             const Credential c = Credential::fromJson(j);
             return c.id + "|" + c.label;
         }},
        {"AccountSession",
         [](const wire::Json &j) {
             const AccountSession s = AccountSession::fromJson(j);
             return QStringLiteral("%1|%2|%3|%4|%5|%6")
                 .arg(s.id, QString::number(s.createdAt), opt(s.userAgent), opt(s.ip), opt(s.country), flag(s.current));
         }},
        {"Preview",
         [](const wire::Json &j) {
             const Preview p = Preview::fromJson(j);
             return QStringLiteral("%1|%2|%3|%4").arg(p.token, p.label, p.url, QString::number(p.port));
         }},
        {"TelegramStatus",
         [](const wire::Json &j) {
             const TelegramStatus t = TelegramStatus::fromJson(j);
             return flag(t.configured) + "|" + flag(t.linked);
         }},
        {"PortInfo",
         [](const wire::Json &j) {
             const PortInfo p = PortInfo::fromJson(j);
             return QString::number(p.port) + "|" + p.proc;
         }},
        {"LoginChallenge",
         [](const wire::Json &j) {
             const LoginChallenge c = LoginChallenge::fromJson(j);
             return QStringLiteral("%1|%2|%3|%4|%5|%6")
                 .arg(flag(c.twofa), opt(c.token), c.handle, c.challenge, c.rpId, c.allowCredentials.join(','));
         }},
        {"RegisterOptions",
         [](const wire::Json &j) {
             const RegisterOptions o = RegisterOptions::fromJson(j);
             return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                 .arg(o.handle, o.challenge, o.rpId, o.rpName, o.userId, o.userName, o.excludeCredentials.join(','));
         }},
        {"PairingInfo", [](const wire::Json &j) { return PairingInfo::fromJson(j).command; }},
        {"FleetListing",
         [](const wire::Json &j) {
             const FleetListing f = FleetListing::fromJson(j);
             QStringList ids;
             for (const Machine &m : f.machines)
                 ids << m.id;
             return opt(f.latestBuild) + "|" + ids.join(',');
         }},
        {"SyncKeyRecord",
         [](const wire::Json &j) {
             const SyncKeyRecord k = SyncKeyRecord::fromJson(j);
             return k.salt + "|" + k.wrappedDk;
         }},
    };
    return map;
}

const QString kFails = QStringLiteral("<fails>");

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void machineDisplayName();
};

void TestRecords::reads_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // the rendered record, or kFails

    auto row = [](const char *name, const char *record, const char *json, const QString &expected) {
        QTest::newRow(name) << QString::fromLatin1(record) << QByteArray(json) << expected;
    };

    // Machine: id required; label defaults to ""; last_seen a plain integer or null; build
    // kept only as a non-empty text.
    row("machine minimal", "Machine", R"({"id":"m1"})", "m1||null|null");
    row("machine full", "Machine", R"({"id":"m1","label":"Box","last_seen":1700000000123,"build":"b42"})",
        "m1|Box|1700000000123|b42");
    row("machine nulls", "Machine", R"({"id":"m1","label":null,"last_seen":null,"build":null})", "m1||null|null");
    row("machine build empty", "Machine", R"({"id":"m1","build":""})", "m1||null|null");
    row("machine build number", "Machine", R"({"id":"m1","build":7})", "m1||null|null");
    row("machine build object", "Machine", R"({"id":"m1","build":{"v":1}})", "m1||null|null");
    row("machine last_seen fraction", "Machine", R"({"id":"m1","last_seen":1.5})", kFails);
    row("machine last_seen float form", "Machine", R"({"id":"m1","last_seen":2.0})", kFails);
    row("machine last_seen text", "Machine", R"({"id":"m1","last_seen":"5"})", kFails);
    row("machine last_seen too large", "Machine", R"({"id":"m1","last_seen":99999999999999999999})", kFails);
    row("machine id missing", "Machine", R"({"label":"x"})", kFails);
    row("machine id null", "Machine", R"({"id":null})", kFails);
    row("machine id number", "Machine", R"({"id":5})", kFails);
    row("machine label number", "Machine", R"({"id":"m1","label":5})", kFails);
    row("machine not an object", "Machine", R"(["m1"])", kFails);

    row("credential minimal", "Credential", R"({"id":"c1"})", "c1|");
    row("credential labelled", "Credential", R"({"id":"c1","label":"Mac · 2026"})", "c1|Mac · 2026");
    row("credential id missing", "Credential", R"({"label":"Mac"})", kFails);
    row("credential label bool", "Credential", R"({"id":"c1","label":false})", kFails);

    row("session minimal", "AccountSession", R"({"id":"s1"})", "s1|0|null|null|null|false");
    row("session full", "AccountSession",
        R"({"id":"s1","created_at":1700000000000,"user_agent":"Mozilla 5.0 X11","ip":"10.0.0.1","country":"NL","current":true})",
        "s1|1700000000000|Mozilla 5.0 X11|10.0.0.1|NL|true");
    row("session nulls", "AccountSession",
        R"({"id":"s1","created_at":null,"user_agent":null,"ip":null,"country":null,"current":null})",
        "s1|0|null|null|null|false");
    row("session created_at fraction", "AccountSession", R"({"id":"s1","created_at":1.5})", kFails);
    row("session current text", "AccountSession", R"({"id":"s1","current":"yes"})", kFails);
    row("session ip number", "AccountSession", R"({"id":"s1","ip":4})", kFails);
    row("session id missing", "AccountSession", R"({"current":true})", kFails);

    // Preview: port is an integer read from any number, truncated toward zero.
    row("preview minimal", "Preview", R"({"token":"p1","url":"https://x.example/p1","port":8080})",
        "p1||https://x.example/p1|8080");
    row("preview port float form", "Preview", R"({"token":"p1","url":"u","port":8080.0})", "p1||u|8080");
    row("preview port fraction", "Preview", R"({"token":"p1","url":"u","port":8080.9,"label":"web"})", "p1|web|u|8080");
    row("preview port negative fraction", "Preview", R"({"token":"p1","url":"u","port":-1.5})", "p1||u|-1");
    row("preview label null", "Preview", R"({"token":"p1","url":"u","port":1,"label":null})", "p1||u|1");
    row("preview url missing", "Preview", R"({"token":"p1","port":8080})", kFails);
    row("preview port missing", "Preview", R"({"token":"p1","url":"u"})", kFails);
    row("preview port text", "Preview", R"({"token":"p1","url":"u","port":"80"})", kFails);
    row("preview token missing", "Preview", R"({"url":"u","port":80})", kFails);

    row("telegram empty", "TelegramStatus", R"({})", "false|false");
    row("telegram both", "TelegramStatus", R"({"configured":true,"linked":true})", "true|true");
    row("telegram nulls", "TelegramStatus", R"({"configured":null,"linked":null})", "false|false");
    row("telegram linked number", "TelegramStatus", R"({"configured":true,"linked":1})", kFails);

    row("port minimal", "PortInfo", R"({"port":22})", "22|");
    row("port fraction", "PortInfo", R"({"port":22.7,"proc":"sshd"})", "22|sshd");
    row("port missing", "PortInfo", R"({"proc":"sshd"})", kFails);
    row("port proc number", "PortInfo", R"({"port":22,"proc":5})", kFails);

    // Login: only the JSON value false skips the passkey step.
    row("login finished", "LoginChallenge", R"({"twofa":false,"token":"tok"})", "false|tok||||");
    row("login finished without token", "LoginChallenge", R"({"twofa":false})", "false|null||||");
    row("login finished ignores passkey keys", "LoginChallenge",
        R"({"twofa":false,"token":"tok","handle":"h","challenge":"c","rpId":"r","allowCredentials":[{"id":"x"}]})",
        "false|tok||||");
    row("login finished token number", "LoginChallenge", R"({"twofa":false,"token":5})", kFails);
    row("login passkey step", "LoginChallenge",
        R"({"twofa":true,"handle":"h","challenge":"c","rpId":"r","allowCredentials":[{"id":"cred1"}]})",
        "true|null|h|c|r|cred1");
    row("login passkey step twofa null", "LoginChallenge",
        R"({"twofa":null,"handle":"h","challenge":"c","rpId":"r","allowCredentials":[{"id":"a"},{"id":"b"}]})",
        "true|null|h|c|r|a,b");
    row("login passkey step twofa absent", "LoginChallenge",
        R"({"handle":"h","challenge":"c","rpId":"r","allowCredentials":[]})", "true|null|h|c|r|");
    row("login passkey step twofa text false", "LoginChallenge",
        R"({"twofa":"false","handle":"h","challenge":"c","rpId":"r","allowCredentials":[]})", "true|null|h|c|r|");
    row("login token without twofa", "LoginChallenge", R"({"token":"tok"})", kFails);
    row("login allowCredentials of texts", "LoginChallenge",
        R"({"twofa":true,"handle":"h","challenge":"c","rpId":"r","allowCredentials":["cred1"]})", kFails);
    row("login allowCredentials missing", "LoginChallenge", R"({"twofa":true,"handle":"h","challenge":"c","rpId":"r"})",
        kFails);
    row("login allowCredentials id number", "LoginChallenge",
        R"({"twofa":true,"handle":"h","challenge":"c","rpId":"r","allowCredentials":[{"id":1}]})", kFails);
    row("login rpId missing", "LoginChallenge", R"({"twofa":true,"handle":"h","challenge":"c","allowCredentials":[]})",
        kFails);

    row("register minimal", "RegisterOptions", R"({"handle":"h","challenge":"c","rpId":"r","user":{"id":"u"}})",
        "h|c|r|quenmar|u||");
    row("register full", "RegisterOptions",
        R"({"handle":"h","challenge":"c","rpId":"r","rpName":"Q","user":{"id":"u","name":"a@b.c"},"excludeCredentials":[{"id":"x1"},{"id":"x2"}]})",
        "h|c|r|Q|u|a@b.c|x1,x2");
    row("register nulls", "RegisterOptions",
        R"({"handle":"h","challenge":"c","rpId":"r","rpName":null,"user":{"id":"u","name":null},"excludeCredentials":null})",
        "h|c|r|quenmar|u||");
    row("register user missing", "RegisterOptions", R"({"handle":"h","challenge":"c","rpId":"r"})", kFails);
    row("register user text", "RegisterOptions", R"({"handle":"h","challenge":"c","rpId":"r","user":"u"})", kFails);
    row("register user id missing", "RegisterOptions",
        R"({"handle":"h","challenge":"c","rpId":"r","user":{"name":"n"}})", kFails);
    row("register rpName number", "RegisterOptions",
        R"({"handle":"h","challenge":"c","rpId":"r","rpName":1,"user":{"id":"u"}})", kFails);
    row("register exclude not a list", "RegisterOptions",
        R"({"handle":"h","challenge":"c","rpId":"r","user":{"id":"u"},"excludeCredentials":{}})", kFails);
    row("register exclude id number", "RegisterOptions",
        R"({"handle":"h","challenge":"c","rpId":"r","user":{"id":"u"},"excludeCredentials":[{"id":1}]})", kFails);
    row("register challenge missing", "RegisterOptions", R"({"handle":"h","rpId":"r","user":{"id":"u"}})", kFails);

    row("pairing", "PairingInfo", R"({"command":"curl -s x | sh","code":"123456"})", "curl -s x | sh");
    row("pairing code missing", "PairingInfo", R"({"command":"cmd"})", kFails);
    row("pairing code number", "PairingInfo", R"({"command":"cmd","code":123456})", kFails);
    row("pairing command missing", "PairingInfo", R"({"code":"123456"})", kFails);

    row("fleet empty", "FleetListing", R"({"machines":[]})", "null|");
    row("fleet latest", "FleetListing", R"({"latest_build":"b9","machines":[{"id":"m1"},{"id":"m2"}]})", "b9|m1,m2");
    row("fleet latest empty", "FleetListing", R"({"latest_build":"","machines":[]})", "null|");
    row("fleet latest number", "FleetListing", R"({"latest_build":9,"machines":[]})", "null|");
    row("fleet machines missing", "FleetListing", R"({"latest_build":"b9"})", kFails);
    row("fleet machines not a list", "FleetListing", R"({"machines":{"id":"m1"}})", kFails);
    row("fleet bad machine", "FleetListing", R"({"machines":[{"id":"m1"},{"id":"m2","last_seen":1.5}]})", kFails);

    row("sync key", "SyncKeyRecord", R"({"sync_salt":"c2FsdA==","wrapped_dk":"d2s="})", "c2FsdA==|d2s=");
    row("sync key salt missing", "SyncKeyRecord", R"({"wrapped_dk":"d2s="})", kFails);
    row("sync key wrapped number", "SyncKeyRecord", R"({"sync_salt":"s","wrapped_dk":1})", kFails);
}

void TestRecords::reads()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    const auto read = readers().value(record);
    QVERIFY2(read, qPrintable("no reader for " + record));
    const wire::Json doc = wire::parse(json);
    if (expected == kFails) {
        QVERIFY_THROWS_EXCEPTION(wire::JsonShapeError, read(doc));
    } else {
        QString got;
        try {
            got = read(doc);
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QStringLiteral("read failed: ") + QString::fromUtf8(e.what())));
        }
        QCOMPARE(got, expected);
    }
}

void TestRecords::machineDisplayName()
{
    QCOMPARE(Machine::fromJson(wire::parse(R"({"id":"m1"})")).displayName(), QStringLiteral("m1"));
    QCOMPARE(Machine::fromJson(wire::parse(R"({"id":"m1","label":"Box"})")).displayName(), QStringLiteral("Box"));
}

QUENMAR_TEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
