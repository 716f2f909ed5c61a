// End-to-end checks of the stand-in service's HTTP API over real loopback HTTP:
// accounts, password, passkey and recovery-code sign-in, account settings,
// machines, pairing, previews, push, Telegram, sync blobs and bad input.

#include "common/test_main.h"
#include "support/standin/standin_fixture.h"
#include "support/standin/test_authenticator.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace quenmar::standin::test;

namespace {
const char kPassword[] = "correct horse";
}

class TestStandinApi : public QObject
{
    Q_OBJECT

private:
    StandinProcess m_standin;
    std::unique_ptr<HttpClient> m_http;
    int m_accounts = 0;
    QStringList m_secretsSeen; // tokens and codes that must never show up in a log line

    std::string newEmail() { return "user" + std::to_string(++m_accounts) + "@example.test"; }

    QString signUp(const std::string &email, const std::string &password = kPassword)
    {
        const HttpAnswer a = m_http->post(QStringLiteral("/api/signup"), {{"email", email}, {"password", password}});
        const QString token = a.status == 200 ? qs(a.text("token")) : QString();
        m_secretsSeen << token;
        return token;
    }

    QString origin() const { return m_standin.baseUrl; }
    QString rpId() const { return QStringLiteral("127.0.0.1"); }

    // Registers the authenticator's passkey; returns the answer of the verification.
    HttpAnswer registerPasskey(const QString &token, TestAuthenticator &auth,
                               const QString &format = QStringLiteral("none"))
    {
        const HttpAnswer options =
            m_http->post(QStringLiteral("/api/webauthn/register/options"), Json::object(), token);
        if (!options.ok())
            return options;
        const auto created = auth.create(qs(options.text("rpId")), QByteArray::fromStdString(options.text("challenge")),
                                         origin(), format);
        return m_http->post(QStringLiteral("/api/webauthn/register/verify"),
                            {{"handle", options.text("handle")},
                             {"attestationObject", b64url(created.attestationObject).toStdString()},
                             {"clientDataJSON", b64url(created.clientDataJson).toStdString()},
                             {"label", "test key"}},
                            token);
    }

    HttpAnswer login(const std::string &email, const std::string &password = kPassword)
    {
        return m_http->post(QStringLiteral("/api/login"), {{"email", email}, {"password", password}});
    }

    HttpAnswer finish(const HttpAnswer &challenge, const QByteArray &credentialId, const TestAuthenticator::Asserted &a)
    {
        return m_http->post(QStringLiteral("/api/login/finish"),
                            {{"handle", challenge.text("handle")},
                             {"credentialId", b64url(credentialId).toStdString()},
                             {"authenticatorData", b64url(a.authenticatorData).toStdString()},
                             {"clientDataJSON", b64url(a.clientDataJson).toStdString()},
                             {"signature", b64url(a.signature).toStdString()}});
    }

    struct Machine
    {
        std::string id;
        std::string secret;
    };

    Machine pairAndClaim(const QString &token)
    {
        const HttpAnswer pairing = m_http->post(QStringLiteral("/api/pair"), {{"label", "desk"}}, token);
        const HttpAnswer claim = m_http->post(QStringLiteral("/daemon/claim"),
                                              {{"code", pairing.text("code")}, {"label", "host"}, {"build", "1.2"}});
        return {claim.text("machine_id"), claim.text("secret")};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_standin.start({QStringLiteral("--test-control")}), m_standin.output().constData());
        m_http = std::make_unique<HttpClient>(m_standin.baseUrl);
    }

    void signUpAndPasswordSignIn()
    {
        const std::string email = newEmail();
        const QString token = signUp(email);
        QVERIFY(!token.isEmpty());
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), token).text("email"), email);

        // Without a passkey the password alone signs in.
        const HttpAnswer signedIn = login(email);
        QCOMPARE(signedIn.status, 200);
        QCOMPARE(signedIn.body["twofa"], Json(false));
        const QString second = qs(signedIn.text("token"));
        QVERIFY(!second.isEmpty());
        QVERIFY(second != token);
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), second).text("email"), email);

        // The e-mail is matched without regard to case, also for sign-up.
        QCOMPARE(login("USER" + email.substr(4)).status, 200);
        const HttpAnswer taken =
            m_http->post(QStringLiteral("/api/signup"), {{"email", "USER" + email.substr(4)}, {"password", kPassword}});
        QCOMPARE(taken.status, 409);
        QCOMPARE(taken.error(), std::string("email taken"));
    }

    void signInRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("word");
        QTest::newRow("wrong password") << QByteArray(R"({"email":"EMAIL","password":"wrong horse"})") << 401
                                        << "bad credentials";
        QTest::newRow("unknown e-mail") << QByteArray(R"({"email":"nobody@example.test","password":"correct horse"})")
                                        << 401 << "bad credentials";
        QTest::newRow("empty password") << QByteArray(R"({"email":"EMAIL","password":""})") << 400 << "missing fields";
        QTest::newRow("no password") << QByteArray(R"({"email":"EMAIL"})") << 400 << "missing fields";
        QTest::newRow("number as password")
            << QByteArray(R"({"email":"EMAIL","password":12345678})") << 400 << "bad request";
    }

    void signInRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, word);
        static const std::string email = newEmail();
        static const bool made = !signUp(email).isEmpty();
        QVERIFY(made);
        body.replace("EMAIL", QByteArray::fromStdString(email));
        const HttpAnswer a = m_http->send("POST", QStringLiteral("/api/login"), body);
        QCOMPARE(a.status, status);
        QCOMPARE(qs(a.error()), word);
    }

    void signUpRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("word");
        QTest::newRow("no e-mail") << QByteArray(R"({"password":"correct horse"})") << "missing fields";
        QTest::newRow("not an e-mail") << QByteArray(R"({"email":"nobody","password":"correct horse"})") << "bad email";
        QTest::newRow("two at signs") << QByteArray(R"({"email":"a@b@c","password":"correct horse"})") << "bad email";
        QTest::newRow("seven characters")
            << QByteArray(R"({"email":"seven@example.test","password":"1234567"})") << "weak password";
        QTest::newRow("e-mail as list") << QByteArray(R"({"email":["a@b"],"password":"correct horse"})")
                                        << "bad request";
    }

    void signUpRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, word);
        const HttpAnswer a = m_http->send("POST", QStringLiteral("/api/signup"), body);
        QCOMPARE(a.status, 400);
        QCOMPARE(qs(a.error()), word);
    }

    void passkeyRegistrationAndSignIn_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("none") << QStringLiteral("none");
        QTest::newRow("packed self-attestation") << QStringLiteral("packed");
    }

    void passkeyRegistrationAndSignIn()
    {
        QFETCH(QString, format);
        const std::string email = newEmail();
        const QString token = signUp(email);
        TestAuthenticator auth;

        const HttpAnswer options =
            m_http->post(QStringLiteral("/api/webauthn/register/options"), Json::object(), token);
        QCOMPARE(options.status, 200);
        QCOMPARE(options.text("rpId"), std::string("127.0.0.1"));
        QCOMPARE(options.body["user"]["name"].get<std::string>(), email);
        QVERIFY(options.body["excludeCredentials"].empty());
        QVERIFY(!options.text("challenge").empty());
        QVERIFY(options.text("challenge").find('=') == std::string::npos);

        const HttpAnswer verified = registerPasskey(token, auth, format);
        QCOMPARE(verified.status, 200);
        QCOMPARE(verified.body["recoveryCodes"].size(), size_t(10));
        const HttpAnswer creds = m_http->get(QStringLiteral("/api/webauthn/credentials"), token);
        QCOMPARE(creds.body["credentials"].size(), size_t(1));
        QCOMPARE(creds.body["credentials"][0]["id"].get<std::string>(), b64url(auth.credentialId()).toStdString());
        QCOMPARE(creds.body["credentials"][0]["label"].get<std::string>(), std::string("test key"));

        // Now the password step asks for the passkey.
        const HttpAnswer challenge = login(email);
        QCOMPARE(challenge.status, 200);
        QCOMPARE(challenge.body["twofa"], Json(true));
        QVERIFY(!challenge.body.contains("token"));
        QCOMPARE(challenge.text("rpId"), std::string("127.0.0.1"));
        QCOMPARE(challenge.body["allowCredentials"][0]["id"].get<std::string>(),
                 b64url(auth.credentialId()).toStdString());

        const auto assertion = auth.get(rpId(), QByteArray::fromStdString(challenge.text("challenge")), origin());
        const HttpAnswer done = finish(challenge, auth.credentialId(), assertion);
        QCOMPARE(done.status, 200);
        const QString passkeyToken = qs(done.text("token"));
        m_secretsSeen << passkeyToken;
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), passkeyToken).text("email"), email);

        // A second registration comes without new recovery codes and excludes the first key.
        const HttpAnswer again = m_http->post(QStringLiteral("/api/webauthn/register/options"), Json::object(), token);
        QCOMPARE(again.body["excludeCredentials"][0]["id"].get<std::string>(),
                 b64url(auth.credentialId()).toStdString());
        TestAuthenticator other;
        const HttpAnswer secondKey = registerPasskey(token, other);
        QCOMPARE(secondKey.status, 200);
        QVERIFY(!secondKey.body.contains("recoveryCodes") || secondKey.body["recoveryCodes"].is_null());
    }

    void passkeySignInRefusals_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("word");
        QTest::newRow("other origin") << "origin"
                                      << "verify failed";
        QTest::newRow("other relying party") << "rpid"
                                             << "verify failed";
        QTest::newRow("user not present") << "presence"
                                          << "verify failed";
        QTest::newRow("user not verified") << "verification"
                                           << "verify failed";
        QTest::newRow("other challenge") << "challenge"
                                         << "verify failed";
        QTest::newRow("registration type") << "type"
                                           << "verify failed";
        QTest::newRow("tampered data") << "tamper"
                                       << "verify failed";
        QTest::newRow("counter went back") << "counter"
                                           << "verify failed";
        QTest::newRow("unknown credential") << "credential"
                                            << "bad credential";
        QTest::newRow("handle used twice") << "reuse"
                                           << "bad challenge";
    }

    void passkeySignInRefusals()
    {
        QFETCH(QString, fault);
        QFETCH(QString, word);
        static const std::string email = newEmail();
        static TestAuthenticator auth;
        static const bool registered = registerPasskey(signUp(email), auth).status == 200;
        QVERIFY(registered);

        const HttpAnswer challenge = login(email);
        QCOMPARE(challenge.body["twofa"], Json(true));
        QByteArray challengeText = QByteArray::fromStdString(challenge.text("challenge"));
        QString useOrigin = origin();
        QString useRp = rpId();
        quint8 flags = 0x05;
        if (fault == QLatin1String("origin"))
            useOrigin = QStringLiteral("https://evil.example");
        if (fault == QLatin1String("rpid"))
            useRp = QStringLiteral("evil.example");
        if (fault == QLatin1String("presence"))
            flags = 0x04;
        if (fault == QLatin1String("verification"))
            flags = 0x01;
        if (fault == QLatin1String("challenge"))
            challengeText = b64url(QByteArray(32, 'x'));
        if (fault == QLatin1String("counter")) {
            // A sign-in with counter 6 goes through; the next one comes with counter 1.
            auth.counter = 5;
            const auto ok = auth.get(useRp, challengeText, useOrigin, flags);
            QCOMPARE(finish(challenge, auth.credentialId(), ok).status, 200);
            auth.counter = 0;
            const HttpAnswer next = login(email);
            challengeText = QByteArray::fromStdString(next.text("challenge"));
            const auto stale = auth.get(useRp, challengeText, useOrigin, flags);
            const HttpAnswer refused = finish(next, auth.credentialId(), stale);
            QCOMPARE(refused.status, 401);
            QCOMPARE(qs(refused.error()), word);
            auth.counter = 1000; // later rows sign in with a counter ahead of the service's
            return;
        }

        auto assertion = auth.get(useRp, challengeText, useOrigin, flags);
        if (fault == QLatin1String("type")) {
            assertion.clientDataJson = TestAuthenticator::clientData("webauthn.create", challengeText, useOrigin);
            assertion.signature = auth.sign(assertion.authenticatorData + sha256Of(assertion.clientDataJson));
        }
        if (fault == QLatin1String("tamper"))
            assertion.authenticatorData[36] = char(assertion.authenticatorData[36] ^ 1);
        TestAuthenticator stranger;
        const QByteArray credential =
            fault == QLatin1String("credential") ? stranger.credentialId() : auth.credentialId();
        if (fault == QLatin1String("reuse")) {
            QCOMPARE(finish(challenge, credential, assertion).status, 200);
            assertion = auth.get(useRp, challengeText, useOrigin, flags);
        }
        const HttpAnswer refused = finish(challenge, credential, assertion);
        QVERIFY(refused.status >= 400);
        QCOMPARE(qs(refused.error()), word);
        QVERIFY(!refused.body.contains("token"));
    }

    void passkeyRegistrationRefusals_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("none with a statement") << "none-statement";
        QTest::newRow("packed with a bad signature") << "packed-badsig";
        QTest::newRow("packed with a certificate") << "packed-x5c";
        QTest::newRow("sign-in type") << "type";
        QTest::newRow("other challenge") << "challenge";
        QTest::newRow("other relying party") << "rpid";
        QTest::newRow("user not present") << "presence";
        QTest::newRow("user not verified") << "verification";
        QTest::newRow("unknown format") << "format";
    }

    void passkeyRegistrationRefusals()
    {
        QFETCH(QString, fault);
        static const QString token = signUp(newEmail());
        TestAuthenticator auth;
        const HttpAnswer options =
            m_http->post(QStringLiteral("/api/webauthn/register/options"), Json::object(), token);
        QByteArray challengeText = QByteArray::fromStdString(options.text("challenge"));
        if (fault == QLatin1String("challenge"))
            challengeText = b64url(QByteArray(32, 'y'));
        const QString rp = fault == QLatin1String("rpid") ? QStringLiteral("evil.example") : rpId();
        const quint8 flags = fault == QLatin1String("presence") ? 0x44
            : fault == QLatin1String("verification")            ? 0x41
                                                                : 0x45;
        const QString format = fault.startsWith(QLatin1String("packed")) ? QStringLiteral("packed")
            : fault == QLatin1String("format")                           ? QStringLiteral("tpm")
                                                                         : QStringLiteral("none");
        auto created = auth.create(rp, challengeText, origin(), format, flags);
        QCborMap att = QCborValue::fromCbor(created.attestationObject).toMap();
        if (fault == QLatin1String("none-statement")) {
            QCborMap stmt;
            stmt.insert(QStringLiteral("alg"), -7);
            att.insert(QStringLiteral("attStmt"), stmt);
        } else if (fault == QLatin1String("packed-badsig")) {
            QCborMap stmt = att.value(QStringLiteral("attStmt")).toMap();
            stmt.insert(QStringLiteral("sig"), auth.sign("something else"));
            att.insert(QStringLiteral("attStmt"), stmt);
        } else if (fault == QLatin1String("packed-x5c")) {
            QCborMap stmt = att.value(QStringLiteral("attStmt")).toMap();
            stmt.insert(QStringLiteral("x5c"), QCborArray{QByteArray("certificate")});
            att.insert(QStringLiteral("attStmt"), stmt);
        } else if (fault == QLatin1String("type")) {
            created.clientDataJson = TestAuthenticator::clientData("webauthn.get", challengeText, origin());
        }
        const HttpAnswer refused = m_http->post(QStringLiteral("/api/webauthn/register/verify"),
                                                {{"handle", options.text("handle")},
                                                 {"attestationObject", b64url(QCborValue(att).toCbor()).toStdString()},
                                                 {"clientDataJSON", b64url(created.clientDataJson).toStdString()},
                                                 {"label", "x"}},
                                                token);
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.error(), std::string("verify failed"));
        QVERIFY(m_http->get(QStringLiteral("/api/webauthn/credentials"), token).body["credentials"].empty());
    }

    void recoveryCodeSignIn()
    {
        const std::string email = newEmail();
        const QString token = signUp(email);
        TestAuthenticator auth;
        const HttpAnswer registered = registerPasskey(token, auth);
        QCOMPARE(registered.status, 200);
        const std::string code = registered.body["recoveryCodes"][3].get<std::string>();
        m_secretsSeen << qs(code);
        QCOMPARE(m_http->get(QStringLiteral("/api/account/recovery"), token).body["remaining"], Json(10));

        auto recover = [&](const std::string &c) {
            const HttpAnswer challenge = login(email);
            return m_http->post(QStringLiteral("/api/login/recovery"),
                                {{"handle", challenge.text("handle")}, {"code", c}});
        };
        const HttpAnswer first = recover(code);
        QCOMPARE(first.status, 200);
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), qs(first.text("token"))).text("email"), email);
        const HttpAnswer second = recover(code);
        QCOMPARE(second.status, 401);
        QCOMPARE(second.error(), std::string("bad recovery code"));
        QCOMPARE(recover("AAAA-BBBB-CCCC").error(), std::string("bad recovery code"));
        QCOMPARE(m_http->get(QStringLiteral("/api/account/recovery"), token).body["remaining"], Json(9));

        // A recovery code needs the password step's handle.
        const HttpAnswer noHandle = m_http->post(QStringLiteral("/api/login/recovery"),
                                                 {{"handle", ""}, {"code", registered.body["recoveryCodes"][4]}});
        QCOMPARE(noHandle.error(), std::string("bad challenge"));

        // Regenerating needs the password and retires every earlier code.
        const HttpAnswer wrong = m_http->post(QStringLiteral("/api/account/recovery/regenerate"),
                                              {{"current_password", "wrong horse"}}, token);
        QCOMPARE(wrong.status, 401);
        const HttpAnswer fresh =
            m_http->post(QStringLiteral("/api/account/recovery/regenerate"), {{"current_password", kPassword}}, token);
        QCOMPARE(fresh.status, 200);
        QCOMPARE(fresh.body["recoveryCodes"].size(), size_t(10));
        QCOMPARE(recover(registered.body["recoveryCodes"][5].get<std::string>()).status, 401);
        // Codes are read without regard to case or dashes.
        std::string typed = fresh.body["recoveryCodes"][0].get<std::string>();
        typed.erase(std::remove(typed.begin(), typed.end(), '-'), typed.end());
        std::transform(typed.begin(), typed.end(), typed.begin(), ::tolower);
        QCOMPARE(recover(typed).status, 200);
    }

    void removingPasskeys()
    {
        const QString token = signUp(newEmail());
        TestAuthenticator first, second;
        QCOMPARE(registerPasskey(token, first).status, 200);
        const std::string firstId = b64url(first.credentialId()).toStdString();
        const HttpAnswer last =
            m_http->post(QStringLiteral("/api/webauthn/credentials/delete"), {{"id", firstId}}, token);
        QCOMPARE(last.status, 409);
        QCOMPARE(last.error(), std::string("last_credential"));
        QCOMPARE(registerPasskey(token, second).status, 200);
        QCOMPARE(m_http->post(QStringLiteral("/api/webauthn/credentials/delete"), {{"id", firstId}}, token).status,
                 200);
        QCOMPARE(m_http->post(QStringLiteral("/api/webauthn/credentials/delete"), {{"id", firstId}}, token).status,
                 404);
        QCOMPARE(m_http->get(QStringLiteral("/api/webauthn/credentials"), token).body["credentials"].size(), size_t(1));
    }

    void changeEmailAndPassword()
    {
        const std::string email = newEmail();
        const QString token = signUp(email);
        const std::string taken = newEmail();
        QVERIFY(!signUp(taken).isEmpty());

        auto changeEmail = [&](const std::string &password, const std::string &next) {
            return m_http->post(QStringLiteral("/api/account/email"),
                                {{"current_password", password}, {"new_email", next}}, token);
        };
        QCOMPARE(changeEmail("wrong horse", "new@example.test").status, 401);
        QCOMPARE(changeEmail(kPassword, taken).error(), std::string("email taken"));
        QCOMPARE(changeEmail(kPassword, "not-an-address").error(), std::string("bad email"));
        const HttpAnswer changed = changeEmail(kPassword, "  renamed" + email + " ");
        QCOMPARE(changed.status, 200);
        QCOMPARE(changed.text("email"), "renamed" + email);
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), token).text("email"), "renamed" + email);
        QCOMPARE(login(email).status, 401);

        auto changePassword = [&](const std::string &current, const std::string &next) {
            return m_http->post(QStringLiteral("/api/account/password"),
                                {{"current_password", current}, {"new_password", next}}, token);
        };
        const QString elsewhere = qs(login("renamed" + email).text("token"));
        m_secretsSeen << elsewhere;
        QCOMPARE(changePassword("wrong horse", "battery staple").error(), std::string("bad credentials"));
        QCOMPARE(changePassword(kPassword, "short").error(), std::string("weak password"));
        // A refused change signs nobody out.
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), elsewhere).status, 200);
        QCOMPARE(changePassword(kPassword, "battery staple").status, 200);
        QCOMPARE(login("renamed" + email).status, 401);
        QCOMPARE(login("renamed" + email, "battery staple").status, 200);
        // The session that changed it stays signed in; every other one is signed out.
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), token).status, 200);
        const HttpAnswer other = m_http->get(QStringLiteral("/api/me"), elsewhere);
        QCOMPARE(other.status, 401);
        QCOMPARE(other.error(), std::string("unauthorized"));
    }

    void signedInSessions()
    {
        const std::string email = newEmail();
        const QString first = signUp(email);
        const QString second = qs(login(email).text("token"));
        const QString third = qs(login(email).text("token"));
        m_secretsSeen << second << third;

        const HttpAnswer list = m_http->get(QStringLiteral("/api/account/sessions"), first);
        QCOMPARE(list.body["sessions"].size(), size_t(3));
        int current = 0;
        std::string secondId;
        for (const Json &s : list.body["sessions"]) {
            QVERIFY(s["id"].is_string());
            QVERIFY(s["created_at"].is_number_integer());
            QCOMPARE(s["user_agent"].get<std::string>(), std::string("quenmar-tests"));
            QCOMPARE(s["ip"].get<std::string>(), std::string("127.0.0.1"));
            current += s["current"].get<bool>() ? 1 : 0;
        }
        QCOMPARE(current, 1);
        const HttpAnswer seenBySecond = m_http->get(QStringLiteral("/api/account/sessions"), second);
        for (const Json &s : seenBySecond.body["sessions"])
            if (s["current"].get<bool>())
                secondId = s["id"].get<std::string>();

        QCOMPARE(m_http->post(QStringLiteral("/api/account/sessions/revoke"), {{"id", secondId}}, first).status, 200);
        const HttpAnswer revoked = m_http->get(QStringLiteral("/api/me"), second);
        QCOMPARE(revoked.status, 401);
        QCOMPARE(revoked.error(), std::string("unauthorized"));
        QCOMPARE(m_http->post(QStringLiteral("/api/account/sessions/revoke"), {{"id", secondId}}, first).status, 404);

        // Another account cannot revoke these sessions.
        const QString stranger = signUp(newEmail());
        QCOMPARE(m_http
                     ->post(QStringLiteral("/api/account/sessions/revoke"), {{"id", list.body["sessions"][0]["id"]}},
                            stranger)
                     .status,
                 404);

        QCOMPARE(m_http->post(QStringLiteral("/api/account/sessions/revoke-others"), Json::object(), first).status,
                 200);
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), third).status, 401);
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), first).status, 200);

        QCOMPARE(m_http->post(QStringLiteral("/api/logout"), Json::object(), first).status, 200);
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), first).status, 401);
        QCOMPARE(m_http->post(QStringLiteral("/api/logout"), Json::object(), first).status, 401);
    }

    void deleteAccount()
    {
        const std::string email = newEmail();
        const QString token = signUp(email);
        const Machine machine = pairAndClaim(token);
        QVERIFY(!machine.id.empty());
        auto remove = [&](const std::string &password, const std::string &confirm) {
            return m_http->post(QStringLiteral("/api/account/delete"),
                                {{"current_password", password}, {"confirm", confirm}}, token);
        };
        QCOMPARE(remove("wrong horse", email).status, 401);
        QCOMPARE(remove(kPassword, "someone@else.test").error(), std::string("confirm mismatch"));
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), token).status, 200);
        QString upper = qs(email).toUpper();
        QCOMPARE(remove(kPassword, upper.toStdString()).status, 200);
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), token).status, 401);
        QCOMPARE(login(email).status, 401);
        // The account's machines went with it.
        QCOMPARE(upgradeStatus(m_standin.port, "/daemon?machine=" + QByteArray::fromStdString(machine.id),
                               "Authorization: Bearer " + QByteArray::fromStdString(machine.secret) + "\r\n"),
                 401);
        // The address is free again.
        QVERIFY(!signUp(email).isEmpty());
    }

    void telegramLink()
    {
        const QString token = signUp(newEmail());
        HttpAnswer status = m_http->get(QStringLiteral("/api/telegram/status"), token);
        QCOMPARE(status.body["configured"], Json(true));
        QCOMPARE(status.body["linked"], Json(false));
        const QUrl url(qs(m_http->post(QStringLiteral("/api/telegram/link"), Json::object(), token).text("url")));
        QVERIFY(url.toString().startsWith(m_standin.baseUrl + QStringLiteral("/")));
        HttpClient page(url.scheme() + QStringLiteral("://") + url.authority());
        const HttpAnswer opened = page.get(url.path() + QLatin1Char('?') + url.query());
        QCOMPARE(opened.status, 200);
        QCOMPARE(m_http->get(QStringLiteral("/api/telegram/status"), token).body["linked"], Json(true));
        QCOMPARE(page.get(url.path() + QLatin1Char('?') + url.query()).status, 400); // a link works once
        QCOMPARE(m_http->post(QStringLiteral("/api/telegram/unlink"), Json::object(), token).status, 200);
        QCOMPARE(m_http->get(QStringLiteral("/api/telegram/status"), token).body["linked"], Json(false));
    }

    void machinesAndPairing()
    {
        const QString token = signUp(newEmail());
        QVERIFY(m_http->get(QStringLiteral("/api/machines"), token).body["machines"].empty());
        const HttpAnswer pairing = m_http->post(QStringLiteral("/api/pair"), {{"label", "desk"}}, token);
        QCOMPARE(pairing.status, 200);
        const std::string code = pairing.text("code");
        QVERIFY(!code.empty());
        // The daemon's own command, as the add-machine sheet shows it.
        QCOMPARE(pairing.text("command"),
                 "riduvazo pair --server " + m_standin.baseUrl.toStdString() + " --code " + code);

        const HttpAnswer claim =
            m_http->post(QStringLiteral("/daemon/claim"), {{"code", code}, {"label", "host"}, {"build", "1.2"}});
        QCOMPARE(claim.status, 200);
        m_secretsSeen << qs(claim.text("secret")) << qs(code);
        const HttpAnswer again =
            m_http->post(QStringLiteral("/daemon/claim"), {{"code", code}, {"label", "host"}, {"build", "1.2"}});
        QCOMPARE(again.status, 400);
        QCOMPARE(again.error(), std::string("bad code"));

        const Json machines = m_http->get(QStringLiteral("/api/machines"), token).body;
        QVERIFY(machines.contains("latest_build"));
        QCOMPARE(machines["machines"].size(), size_t(1));
        const Json m = machines["machines"][0];
        QCOMPARE(m["id"].get<std::string>(), claim.text("machine_id"));
        QCOMPARE(m["label"].get<std::string>(), std::string("desk"));
        QCOMPARE(m["build"].get<std::string>(), std::string("1.2"));
        QVERIFY(m["last_seen"].is_null());

        const std::string id = claim.text("machine_id");
        const HttpAnswer renamed =
            m_http->post(QStringLiteral("/api/machines/rename"), {{"id", id}, {"label", " attic "}}, token);
        QCOMPARE(renamed.text("label"), std::string("attic"));
        QCOMPARE(m_http->post(QStringLiteral("/api/machines/rename"), {{"id", id}, {"label", "  "}}, token).error(),
                 std::string("bad label"));

        // Another account sees none of it.
        const QString stranger = signUp(newEmail());
        QVERIFY(m_http->get(QStringLiteral("/api/machines"), stranger).body["machines"].empty());
        QCOMPARE(m_http->post(QStringLiteral("/api/machines/rename"), {{"id", id}, {"label", "mine"}}, stranger).status,
                 404);
        QCOMPARE(m_http->post(QStringLiteral("/api/machines/delete"), {{"id", id}}, stranger).status, 404);

        QCOMPARE(m_http->post(QStringLiteral("/api/machines/delete"), {{"id", id}}, token).status, 200);
        QVERIFY(m_http->get(QStringLiteral("/api/machines"), token).body["machines"].empty());
        QCOMPARE(m_http->post(QStringLiteral("/api/machines/delete"), {{"id", id}}, token).status, 404);
    }

    void previews_data()
    {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<int>("status");
        QTest::newRow("lowest") << QByteArray("1") << 200;
        QTest::newRow("highest") << QByteArray("65535") << 200;
        QTest::newRow("zero") << QByteArray("0") << 400;
        QTest::newRow("too high") << QByteArray("65536") << 400;
        QTest::newRow("text") << QByteArray("\"8080\"") << 400;
        QTest::newRow("fraction") << QByteArray("80.5") << 400;
    }

    void previews()
    {
        QFETCH(QByteArray, port);
        QFETCH(int, status);
        const QString token = signUp(newEmail());
        const Machine machine = pairAndClaim(token);
        const QByteArray body =
            "{\"machine\":\"" + QByteArray::fromStdString(machine.id) + "\",\"port\":" + port + ",\"label\":null}";
        const HttpAnswer created = m_http->send("POST", QStringLiteral("/api/previews/create"), body, token);
        QCOMPARE(created.status, status);
        const Json list =
            m_http->post(QStringLiteral("/api/previews/list"), {{"machine", machine.id}}, token).body["previews"];
        if (status != 200) {
            QVERIFY(list.empty());
            return;
        }
        QCOMPARE(created.body["port"], Json::parse(port.toStdString()));
        QCOMPARE(created.text("label"), std::string());
        QVERIFY(qs(created.text("url")).startsWith(m_standin.baseUrl + QStringLiteral("/preview/")));
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0]["token"], created.body["token"]);
        QCOMPARE(list[0]["url"], created.body["url"]);
        HttpClient page(m_standin.baseUrl);
        QCOMPARE(page.get(qs(created.text("url")).mid(m_standin.baseUrl.size())).status, 200);
        QCOMPARE(m_http->post(QStringLiteral("/api/previews/delete"), {{"token", created.text("token")}}, token).status,
                 200);
        QVERIFY(m_http->post(QStringLiteral("/api/previews/list"), {{"machine", machine.id}}, token)
                    .body["previews"]
                    .empty());
        QCOMPARE(m_http->post(QStringLiteral("/api/previews/delete"), {{"token", created.text("token")}}, token).status,
                 404);
    }

    void pushRegistration()
    {
        const QString token = signUp(newEmail());
        const Machine machine = pairAndClaim(token);
        QCOMPARE(
            m_http->post(QStringLiteral("/api/push/register"), {{"platform", "apns"}, {"token", "device-1"}}, token)
                .status,
            200);
        QCOMPARE(
            m_http->post(QStringLiteral("/api/push/register"), {{"platform", "apns"}, {"token", "device-1"}}, token)
                .status,
            200);
        QCOMPARE(m_http->post(QStringLiteral("/api/push/register"), {{"platform", "apns"}}, token).error(),
                 std::string("missing fields"));
        QCOMPARE(m_http
                     ->post(QStringLiteral("/api/push/mute"),
                            {{"machine", machine.id}, {"session", "s-abcdef"}, {"muted", true}}, token)
                     .status,
                 200);
        QCOMPARE(m_http
                     ->post(QStringLiteral("/api/push/mute"),
                            {{"machine", machine.id}, {"session", "s-abcdef"}, {"muted", "yes"}}, token)
                     .error(),
                 std::string("bad request"));
        QCOMPARE(m_http
                     ->post(QStringLiteral("/api/push/mute"),
                            {{"machine", "m-other"}, {"session", "s-abcdef"}, {"muted", false}}, token)
                     .status,
                 404);
        QCOMPARE(m_http->post(QStringLiteral("/api/push/unregister"), {{"token", "device-1"}}, token).status, 200);

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("push-check"));
        db.setDatabaseName(m_standin.dataDir() + QStringLiteral("/standin.sqlite"));
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM push_tokens WHERE token = 'device-1'")) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM push_mutes WHERE session_id = 's-abcdef'"))
                    && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("push-check"));
    }

    void syncKeyAndBlobs()
    {
        const QString token = signUp(newEmail());
        const Machine machine = pairAndClaim(token);
        QVERIFY(m_http->get(QStringLiteral("/api/synckey"), token).body["synckey"].is_null());
        const std::string salt = QByteArray(16, 's').toBase64().toStdString();
        const std::string wrapped = QByteArray(60, 'w').toBase64().toStdString();
        QCOMPARE(m_http
                     ->post(QStringLiteral("/api/synckey"),
                            {{"sync_salt", salt}, {"wrapped_dk", wrapped}, {"password", "wrong horse"}}, token)
                     .status,
                 401);
        QVERIFY(m_http->get(QStringLiteral("/api/synckey"), token).body["synckey"].is_null());
        QCOMPARE(m_http
                     ->post(QStringLiteral("/api/synckey"),
                            {{"sync_salt", salt}, {"wrapped_dk", wrapped}, {"password", kPassword}}, token)
                     .status,
                 200);
        const Json key = m_http->get(QStringLiteral("/api/synckey"), token).body["synckey"];
        QCOMPARE(key["sync_salt"].get<std::string>(), salt);
        QCOMPARE(key["wrapped_dk"].get<std::string>(), wrapped);

        QVERIFY(m_http->post(QStringLiteral("/api/workspace/get"), {{"machine", machine.id}}, token)
                    .body["blob"]
                    .is_null());
        QCOMPARE(m_http->post(QStringLiteral("/api/workspace/put"), {{"machine", machine.id}, {"blob", "b1=="}}, token)
                     .status,
                 200);
        QCOMPARE(m_http->post(QStringLiteral("/api/workspace/put"), {{"machine", machine.id}, {"blob", "b2=="}}, token)
                     .status,
                 200);
        QCOMPARE(m_http->post(QStringLiteral("/api/workspace/get"), {{"machine", machine.id}}, token).text("blob"),
                 std::string("b2=="));
        QCOMPARE(m_http->post(QStringLiteral("/api/workspace/get"), {{"machine", "m-unknown"}}, token).status, 404);

        QVERIFY(m_http->post(QStringLiteral("/api/pinned/get"), Json::object(), token).body["blob"].is_null());
        QCOMPARE(m_http->post(QStringLiteral("/api/pinned/put"), {{"blob", "p1=="}}, token).status, 200);
        QCOMPARE(m_http->post(QStringLiteral("/api/pinned/get"), Json::object(), token).text("blob"),
                 std::string("p1=="));
        QCOMPARE(m_http->post(QStringLiteral("/api/pinned/put"), {{"blob", 7}}, token).error(),
                 std::string("bad request"));

        // Blobs belong to their account.
        const QString stranger = signUp(newEmail());
        QVERIFY(m_http->post(QStringLiteral("/api/pinned/get"), Json::object(), stranger).body["blob"].is_null());
        QVERIFY(m_http->get(QStringLiteral("/api/synckey"), stranger).body["synckey"].is_null());
    }

    void codesAndAttemptsExpire()
    {
        const std::string email = newEmail();
        const QString token = signUp(email);
        TestAuthenticator auth;
        QCOMPARE(registerPasskey(token, auth).status, 200);
        auto advance = [&](qint64 ms) {
            return m_http->post(QStringLiteral("/standin/clock"), {{"advance_ms", ms}}).status == 200;
        };

        // A sign-in attempt lasts five minutes.
        const HttpAnswer late = login(email);
        const HttpAnswer onTime = login(email);
        QVERIFY(advance(4 * 60 * 1000));
        QCOMPARE(finish(onTime, auth.credentialId(),
                        auth.get(rpId(), QByteArray::fromStdString(onTime.text("challenge")), origin()))
                     .status,
                 200);
        QVERIFY(advance(2 * 60 * 1000));
        const HttpAnswer expired = finish(
            late, auth.credentialId(), auth.get(rpId(), QByteArray::fromStdString(late.text("challenge")), origin()));
        QCOMPARE(expired.status, 400);
        QCOMPARE(expired.error(), std::string("bad challenge"));

        // A pairing code lasts fifteen minutes.
        const std::string stale = m_http->post(QStringLiteral("/api/pair"), {{"label", "a"}}, token).text("code");
        const std::string fresh = m_http->post(QStringLiteral("/api/pair"), {{"label", "b"}}, token).text("code");
        QVERIFY(advance(14 * 60 * 1000));
        QCOMPARE(m_http->post(QStringLiteral("/daemon/claim"), {{"code", fresh}, {"label", "b"}}).status, 200);
        QVERIFY(advance(2 * 60 * 1000));
        const HttpAnswer tooLate = m_http->post(QStringLiteral("/daemon/claim"), {{"code", stale}, {"label", "a"}});
        QCOMPARE(tooLate.status, 400);
        QCOMPARE(tooLate.error(), std::string("code expired"));

        // A Telegram link lasts ten minutes.
        const QUrl link(qs(m_http->post(QStringLiteral("/api/telegram/link"), Json::object(), token).text("url")));
        QVERIFY(advance(11 * 60 * 1000));
        QCOMPARE(m_http->get(link.path() + QLatin1Char('?') + link.query()).status, 400);
        QCOMPARE(m_http->get(QStringLiteral("/api/telegram/status"), token).body["linked"], Json(false));

        // The clock only moves forward.
        QCOMPARE(m_http->post(QStringLiteral("/standin/clock"), {{"advance_ms", -1}}).status, 400);
    }

    void testControlIsOffByDefault()
    {
        StandinProcess plain;
        QVERIFY(plain.start());
        HttpClient http(plain.baseUrl);
        QCOMPARE(http.post(QStringLiteral("/standin/clock"), {{"advance_ms", 1000}}).status, 404);
        QCOMPARE(http.post(QStringLiteral("/standin/fault"), {{"rule", "drop"}}).status, 404);
        QCOMPARE(http.post(QStringLiteral("/standin/revoke"), {{"email", "demo@quenmar.test"}}).status, 404);
        QCOMPARE(http.get(QStringLiteral("/standin/links?machine=m-1")).status, 404);
        QCOMPARE(http.post(QStringLiteral("/standin/cut"), {{"machine", "m-1"}}).status, 404);
    }

    void testControlRevokesAndShowsLinks()
    {
        // An administrator's revocation: every token of the account stops working at once.
        const std::string email = newEmail();
        const QString first = signUp(email);
        const QString second = qs(login(email).text("token"));
        const QString bystander = signUp(newEmail());
        m_secretsSeen << second;
        const HttpAnswer revoked = m_http->post(QStringLiteral("/standin/revoke"), {{"email", email}});
        QCOMPARE(revoked.status, 200);
        QCOMPARE(revoked.body["revoked"], Json(2));
        for (const QString &token : {first, second}) {
            const HttpAnswer me = m_http->get(QStringLiteral("/api/me"), token);
            QCOMPARE(me.status, 401);
            QCOMPARE(me.error(), std::string("unauthorized"));
        }
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), bystander).status, 200);
        QCOMPARE(login(email).status, 200); // the password still signs in
        QCOMPARE(m_http->post(QStringLiteral("/standin/revoke"), {{"email", "nobody@example.test"}}).status, 404);

        // The relay's view of a machine needs no account, and stays readable after deletion.
        const Machine machine = pairAndClaim(bystander);
        const QString path = QStringLiteral("/standin/links?machine=") + qs(machine.id);
        QCOMPARE(m_http->get(path).body["daemon"], Json(false));
        Peer daemon;
        QUrl url(m_standin.baseUrl);
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/daemon"));
        url.setQuery(QStringLiteral("machine=") + qs(machine.id));
        QVERIFY(daemon.open(url, QByteArray::fromStdString(machine.secret)));
        QVERIFY(waitUntil([&] { return m_http->get(path).body.value("daemon", false); }));

        // A cut link is closed as a network fault would close it; the daemon may link again.
        QCOMPARE(m_http->post(QStringLiteral("/standin/cut"), {{"machine", machine.id}, {"side", "sideways"}}).status,
                 400);
        const HttpAnswer cutClients =
            m_http->post(QStringLiteral("/standin/cut"), {{"machine", machine.id}, {"side", "clients"}});
        QCOMPARE(cutClients.status, 200);
        QCOMPARE(cutClients.body["cut"], Json(0));
        QCOMPARE(
            m_http->post(QStringLiteral("/standin/cut"), {{"machine", machine.id}, {"side", "daemon"}}).body["cut"],
            Json(1));
        QVERIFY(waitUntil([&] { return daemon.closed; }));
        QVERIFY(waitUntil([&] { return !m_http->get(path).body.value("daemon", true); }));
        daemon.closed = false;
        QVERIFY(daemon.open(url, QByteArray::fromStdString(machine.secret)));
        QVERIFY(waitUntil([&] { return m_http->get(path).body.value("daemon", false); }));

        QCOMPARE(m_http->post(QStringLiteral("/api/machines/delete"), {{"id", machine.id}}, bystander).status, 200);
        QVERIFY(waitUntil([&] { return daemon.closed; }));
        const HttpAnswer gone = m_http->get(path);
        QCOMPARE(gone.status, 200);
        QCOMPARE(gone.body["daemon"], Json(false));
        QCOMPARE(gone.body["clients"], Json(0));
        QCOMPARE(m_http->get(QStringLiteral("/standin/links")).status, 400);
    }

    void refusesWithoutAToken_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        for (const char *p : {"/api/me", "/api/machines", "/api/webauthn/credentials", "/api/account/recovery",
                              "/api/account/sessions", "/api/telegram/status", "/api/synckey"})
            QTest::newRow(p) << QByteArray("GET") << QString::fromLatin1(p);
        for (const char *p : {"/api/ticket", "/api/logout", "/api/pair", "/api/webauthn/register/options",
                              "/api/account/email", "/api/account/delete", "/api/previews/create", "/api/push/register",
                              "/api/workspace/put", "/api/pinned/get", "/api/machines/rename"})
            QTest::newRow(p) << QByteArray("POST") << QString::fromLatin1(p);
    }

    void refusesWithoutAToken()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        for (const QString &token : {QString(), QStringLiteral("made-up-token")}) {
            const HttpAnswer a = m_http->send(method, path, "{}", token);
            QCOMPARE(a.status, 401);
            QCOMPARE(a.error(), std::string("unauthorized"));
        }
    }

    void badInputGetsAnErrorWord_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("word");
        QTest::newRow("malformed JSON") << "/api/login" << QByteArray("{\"email\":") << "bad json";
        QTest::newRow("invalid UTF-8") << "/api/signup" << QByteArray("{\"email\":\"\xff\xfe\",\"password\":\"x\"}")
                                       << "bad json";
        QTest::newRow("array body") << "/api/signup" << QByteArray("[1,2]") << "bad request";
        QTest::newRow("string body") << "/api/login" << QByteArray("\"hello\"") << "bad request";
        QTest::newRow("object as e-mail")
            << "/api/login" << QByteArray(R"({"email":{},"password":"x"})") << "bad request";
        QTest::newRow("ticket machine as number") << "/api/ticket" << QByteArray(R"({"machine":5})") << "bad request";
        QTest::newRow("claim without code") << "/daemon/claim" << QByteArray(R"({"label":"x"})") << "missing fields";
        QTest::newRow("claim code as list") << "/daemon/claim" << QByteArray(R"({"code":[]})") << "bad request";
        QTest::newRow("finish with bad base64")
            << "/api/login/finish"
            << QByteArray(
                   R"({"handle":"h","credentialId":"a*b","authenticatorData":"AA","clientDataJSON":"AA","signature":"AA"})")
            << "bad request";
        QTest::newRow("deep nesting") << "/api/login" << (QByteArray(5000, '[') + QByteArray(5000, ']'))
                                      << "bad request";
        QTest::newRow("oversized body") << "/api/pinned/put" << ("{\"blob\":\"" + QByteArray(300 * 1024, 'a') + "\"}")
                                        << "too large";
    }

    void badInputGetsAnErrorWord()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, word);
        static const QString token = signUp(newEmail());
        const HttpAnswer a = m_http->send("POST", path, body, token);
        QCOMPARE(a.status, 400);
        QCOMPARE(qs(a.error()), word);
        QCOMPARE(m_http->get(QStringLiteral("/health")).status, 200);
    }

    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("not HTTP") << QByteArray("HELLO THERE\r\n\r\n") << 400;
        QTest::newRow("header without colon") << QByteArray("GET /health HTTP/1.1\r\nbroken\r\n\r\n") << 400;
        QTest::newRow("negative length") << QByteArray("POST /api/login HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
        QTest::newRow("chunked body") << QByteArray(
            "POST /api/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                      << 400;
        QTest::newRow("huge head") << ("GET /health HTTP/1.1\r\nX-Pad: " + QByteArray(40000, 'p') + "\r\n\r\n") << 431;
        QTest::newRow("upgrade elsewhere")
            << QByteArray("GET /api/me HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n") << 404;
    }

    void malformedRequestsAreRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_standin.port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        QByteArray answer;
        QVERIFY(waitUntil([&] {
            answer += socket.readAll();
            return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        }));
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), answer.constData());
        QVERIFY(answer.contains("{\"error\":\""));
        QCOMPARE(m_http->get(QStringLiteral("/health")).status, 200);
    }

    void unknownPathsAndMethods()
    {
        QCOMPARE(m_http->get(QStringLiteral("/api/nothing-here")).status, 404);
        QCOMPARE(m_http->get(QStringLiteral("/api/nothing-here")).error(), std::string("not found"));
        QCOMPARE(m_http->get(QStringLiteral("/api/login")).status, 405);
        QCOMPARE(m_http->send("POST", QStringLiteral("/api/me"), "{}").status, 405);
    }

    void secretsAreStoredHashedAndNeverLogged()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("secret-check"));
        db.setDatabaseName(m_standin.dataDir() + QStringLiteral("/standin.sqlite"));
        QVERIFY(db.open());
        QByteArray dump;
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT password_hash FROM accounts")));
            int rows = 0;
            while (q.next()) {
                ++rows;
                QVERIFY(q.value(0).toString().startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
            }
            QVERIFY(rows > 0);
            for (const char *table :
                 {"accounts", "sessions", "recovery_codes", "machines", "pairing_codes", "tickets"}) {
                QVERIFY(q.exec(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))));
                while (q.next())
                    for (int i = 0; i < q.record().count(); ++i)
                        dump += q.value(i).toByteArray() + '\n';
            }
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("secret-check"));

        const QByteArray logs = m_standin.allOutput();
        QVERIFY(!dump.contains(kPassword));
        QVERIFY(!logs.contains(kPassword));
        QVERIFY(m_secretsSeen.size() > 5);
        for (const QString &secret : std::as_const(m_secretsSeen)) {
            if (secret.isEmpty())
                continue;
            QVERIFY2(!dump.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY2(!logs.contains(secret.toUtf8()), qPrintable(secret));
        }
    }

    void stateSurvivesARestart()
    {
        const std::string email = newEmail();
        const QString token = signUp(email);
        const Machine machine = pairAndClaim(token);
        m_standin.stop();
        QVERIFY(m_standin.start({}, m_standin.dataDir()));
        m_http = std::make_unique<HttpClient>(m_standin.baseUrl);
        QCOMPARE(m_http->get(QStringLiteral("/api/me"), token).text("email"), email);
        const Json list = m_http->get(QStringLiteral("/api/machines"), token).body["machines"];
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0]["id"].get<std::string>(), machine.id);
        QCOMPARE(login(email).status, 200);
    }

    void demoAccountAndPairingCodeFile()
    {
        StandinProcess demo;
        QTemporaryDir dir;
        const QString codeFile = dir.filePath(QStringLiteral("code"));
        QVERIFY(demo.start({QStringLiteral("--demo"), QStringLiteral("--demo-pair-code-file"), codeFile,
                            QStringLiteral("--demo-pair-count"), QStringLiteral("2")}));
        QVERIFY(demo.output().contains("quenmar-standin demo account demo@quenmar.test password quenmar-demo-1\n"));
        HttpClient http(demo.baseUrl);
        const HttpAnswer signedIn =
            http.post(QStringLiteral("/api/login"), {{"email", "demo@quenmar.test"}, {"password", "quenmar-demo-1"}});
        QCOMPARE(signedIn.body["twofa"], Json(false));
        QFile file(codeFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> codes = file.readAll().trimmed().split('\n');
        QCOMPARE(codes.size(), 2);
        QVERIFY(codes[0] != codes[1]);
        for (const QByteArray &code : codes) {
            const HttpAnswer claim = http.post(QStringLiteral("/daemon/claim"),
                                               {{"code", code.toStdString()}, {"label", "demo host"}, {"build", "1"}});
            QCOMPARE(claim.status, 200);
        }
        const Json machines = http.get(QStringLiteral("/api/machines"), qs(signedIn.text("token"))).body["machines"];
        QCOMPARE(machines.size(), size_t(2));
        QCOMPARE(machines[0]["label"].get<std::string>(), std::string("demo host"));

        // A second start keeps the account and does not print the password again.
        const QString data = demo.dataDir();
        demo.stop();
        QVERIFY(demo.start({QStringLiteral("--demo")}, data));
        QVERIFY(!demo.output().contains("password"));
        QVERIFY(demo.output().contains("already present"));
    }

    void defaultPasswordHashCost()
    {
        QTemporaryDir dir;
        QProcess process;
        process.start(standinProgram(), {QStringLiteral("--data"), dir.path(), QStringLiteral("--demo")});
        QVERIFY(process.waitForStarted());
        // The demo account's password is hashed at the full cost before the service listens,
        // which takes a while in the sanitizer build on a busy machine.
        QVERIFY(waitUntil(
            [&] { return QFile::exists(dir.filePath(QStringLiteral("standin.sqlite"))) && process.canReadLine(); },
            90000));
        QVERIFY(waitUntil([&] { return process.peek(4096).contains("listening on"); }, 90000));
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cost-check"));
        db.setDatabaseName(dir.filePath(QStringLiteral("standin.sqlite")));
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT password_hash FROM accounts")) && q.next());
            QVERIFY(q.value(0).toString().startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("cost-check"));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestStandinApi)
#include "tst_standin_api.moc"
