// The software passkey authenticator: which relying parties it serves, that what it makes
// passes the stand-in service's WebAuthn checks in both attestation formats, and that a store
// it cannot read or write never looks like "no passkey" or leaves half a passkey behind.
#include "common/test_main.h"
#include "core/account/account_errors.h"
#include "core/account/software_passkey.h"
#include "core/wire/strict_json.h"

#include "service/webauthn.h"
#include "support/account_test_support.h"

#include <QCborMap>
#include <QCborValue>
#include <QTest>

using namespace quenmar;
using namespace quenmar::testing;
namespace verifier = quenmar::standin::webauthn;

namespace {

const QString kHost = QStringLiteral("api.example.com");

QByteArray unb64url(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

RegisterOptions options(const QString &rpId, const QByteArray &challenge, const QStringList &exclude = {})
{
    RegisterOptions o;
    o.handle = QStringLiteral("RH");
    o.challenge =
        QString::fromLatin1(challenge.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    o.rpId = rpId;
    o.userId = QStringLiteral("dXNlci0x");
    o.userName = QStringLiteral("a@b.c");
    o.excludeCredentials = exclude;
    return o;
}

QString challengeText(const QByteArray &challenge)
{
    return QString::fromLatin1(challenge.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

class TestSoftwarePasskey final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rpIdRule_data();
    void rpIdRule();
    void otherDomainRefusedBeforeAnyKey();
    void passesTheVerifier_data();
    void passesTheVerifier();
    void excludedPasskeyHeldHere();
    void noPasskeyHeld();
    void lockedStoreWritesNothing_data();
    void lockedStoreWritesNothing();
    void unreadableStoredKey();
};

void TestSoftwarePasskey::rpIdRule_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("rpId");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("the host") << kHost << "api.example.com" << true;
    QTest::newRow("its registrable domain") << kHost << "example.com" << true;
    QTest::newRow("a public suffix") << kHost << "com" << false;
    QTest::newRow("another domain") << kHost << "evil.com" << false;
    QTest::newRow("a suffix that is no label") << kHost << "ample.com" << false;
    QTest::newRow("a child of the host") << kHost << "x.api.example.com" << false;
    QTest::newRow("case ignored") << kHost << "Example.COM" << true;
    QTest::newRow("empty") << kHost << "" << false;
    QTest::newRow("two-label suffix") << "a.b.co.uk"
                                      << "b.co.uk" << true;
    QTest::newRow("two-label public suffix") << "a.b.co.uk"
                                             << "co.uk" << false;
    QTest::newRow("IP host itself") << "127.0.0.1"
                                    << "127.0.0.1" << true;
    QTest::newRow("IP host, part of it") << "127.0.0.1"
                                         << "0.0.1" << false;
    QTest::newRow("IP host, a name") << "127.0.0.1"
                                     << "localhost" << false;
    QTest::newRow("IPv6 host itself") << "::1"
                                      << "::1" << true;
    QTest::newRow("single-label host") << "localhost"
                                       << "localhost" << true;
}

void TestSoftwarePasskey::rpIdRule()
{
    QFETCH(QString, host);
    QFETCH(QString, rpId);
    QFETCH(bool, allowed);
    QCOMPARE(passkeyRpIdAllowed(rpId, host), allowed);
}

void TestSoftwarePasskey::otherDomainRefusedBeforeAnyKey()
{
    InMemoryKeyValueStore store;
    SoftwarePasskeyAuthenticator software(store, kHost);
    PlatformPasskeyAuthenticator passkeys(software);
    const QString refused = QStringLiteral("Server not configured for passkeys on this app.");
    QCOMPARE(outcomeText(passkeys.create(options(QStringLiteral("evil.com"), "c", {QStringLiteral("AAAA")}))), refused);
    std::optional<AssertionResult> assertion;
    QCOMPARE(outcomeText(passkeys.assertion(QStringLiteral("com"), QStringLiteral("Yw"), {QStringLiteral("AAAA")}),
                         assertion),
             refused);
    QVERIFY(store.log().isEmpty());
}

void TestSoftwarePasskey::passesTheVerifier_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("rpId");
    QTest::addColumn<bool>("direct");
    QTest::newRow("none, parent domain") << kHost << "example.com" << false;
    QTest::newRow("packed, parent domain") << kHost << "example.com" << true;
    QTest::newRow("none, loopback") << "127.0.0.1"
                                    << "127.0.0.1" << false;
    QTest::newRow("packed, loopback") << "127.0.0.1"
                                      << "127.0.0.1" << true;
}

void TestSoftwarePasskey::passesTheVerifier()
{
    QFETCH(QString, host);
    QFETCH(QString, rpId);
    QFETCH(bool, direct);
    InMemoryKeyValueStore store;
    ManualClock clock;
    SoftwarePasskeyAuthenticator software(store, host, clock);

    // Registration, straight through the platform layer so the document can ask for "direct".
    const QByteArray challenge =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    QByteArray document = WebAuthnJson::registrationOptions(options(rpId, challenge));
    if (direct)
        document.replace(R"("attestation":"none")", R"("attestation":"direct")");
    const wire::Json answer = wire::parseObject(awaitTask(software.registerCredential(document)));
    const WebAuthnJson::Registration registration = WebAuthnJson::parseRegistration(answer);
    const auto verified = verifier::verifyRegistration(unb64url(registration.attestationObject),
                                                       unb64url(registration.clientDataJSON), {challenge, rpId});
    const auto *reg = std::get_if<verifier::Registration>(&verified);
    QVERIFY2(reg, qPrintable(reg ? QString() : std::get<verifier::Failure>(verified).reason));
    QCOMPARE(reg->format, direct ? QStringLiteral("packed") : QStringLiteral("none"));
    QCOMPARE(reg->credentialId.size(), 16);
    QCOMPARE(reg->signCount, 0u);
    const QString id = wire::requireString(answer, "rawId");
    QCOMPARE(unb64url(id), reg->credentialId);
    QVERIFY(!id.contains(QLatin1Char('=')));

    // What the attestation says of the authenticator: present and verified, zero AAGUID.
    QCborValue attestation = QCborValue::fromCbor(unb64url(registration.attestationObject));
    const QByteArray authData = attestation.toMap().value(QStringLiteral("authData")).toByteArray();
    QCOMPARE(quint8(authData.at(32)), quint8(0x45));
    QCOMPARE(authData.mid(37, 16), QByteArray(16, '\0'));

    // What was stored.
    const QString key = SoftwarePasskeyAuthenticator::storeKey(rpId, id);
    QCOMPARE(store.contents().keys(), QStringList{key});
    const wire::Json record = wire::parseObject(store.contents().value(key).toUtf8());
    QCOMPARE(wire::requireString(record, "user"), QStringLiteral("dXNlci0x"));
    QCOMPARE(wire::requireInt(record, "created"), clock.nowMs());
    QVERIFY(!wire::requireString(record, "key").isEmpty());

    // Sign-in with the stored key, the service's id given in standard base64 with padding.
    PlatformPasskeyAuthenticator passkeys(software);
    const QByteArray signInChallenge = QByteArray(32, '\x5a');
    const QString standardId = QString::fromLatin1(reg->credentialId.toBase64());
    const AssertionResult assertion =
        awaitTask(passkeys.assertion(rpId, challengeText(signInChallenge), {QStringLiteral("b3RoZXI"), standardId}));
    QCOMPARE(assertion.credentialId, id);
    const QByteArray assertedData = unb64url(assertion.authenticatorData);
    QCOMPARE(assertedData.size(), 37);
    QCOMPARE(quint8(assertedData.at(32)), quint8(0x05));
    const auto checked = verifier::verifyAssertion(reg->key, 0, assertedData, unb64url(assertion.clientDataJSON),
                                                   unb64url(assertion.signature), {signInChallenge, rpId});
    const auto *failure = std::get_if<verifier::Failure>(&checked);
    QVERIFY2(!failure, qPrintable(failure ? failure->reason : QString()));
    const auto clientData = verifier::parseClientData(unb64url(assertion.clientDataJSON));
    QCOMPARE(clientData->origin, QStringLiteral("https://") + rpId);
    // A different challenge does not verify with this signature.
    const auto replayed = verifier::verifyAssertion(reg->key, 0, assertedData, unb64url(assertion.clientDataJSON),
                                                    unb64url(assertion.signature), {QByteArray(32, '\x01'), rpId});
    QVERIFY(std::holds_alternative<verifier::Failure>(replayed));
}

void TestSoftwarePasskey::excludedPasskeyHeldHere()
{
    InMemoryKeyValueStore store;
    SoftwarePasskeyAuthenticator software(store, kHost);
    PlatformPasskeyAuthenticator passkeys(software);
    const auto first = awaitTask(passkeys.create(options(QStringLiteral("example.com"), "c1")));
    const QString id = store.contents().keys().constFirst().section(QLatin1Char(':'), 2);
    QCOMPARE(
        outcomeText(passkeys.create(options(QStringLiteral("example.com"), "c2", {QStringLiteral("bm90LWhlcmU"), id}))),
        QStringLiteral("This computer already has a passkey for this account."));
    QCOMPARE(store.contents().size(), 1);
    // Another account's exclusions do not stop it.
    QCOMPARE(
        outcomeText(passkeys.create(options(QStringLiteral("example.com"), "c3", {QStringLiteral("bm90LWhlcmU")}))),
        QStringLiteral("ok"));
    QCOMPARE(store.contents().size(), 2);
}

void TestSoftwarePasskey::noPasskeyHeld()
{
    InMemoryKeyValueStore store;
    SoftwarePasskeyAuthenticator software(store, kHost);
    PlatformPasskeyAuthenticator passkeys(software);
    std::optional<AssertionResult> assertion;
    const QString none = QStringLiteral("No passkey on this device \u2014 use a recovery code.");
    QCOMPARE(
        outcomeText(passkeys.assertion(QStringLiteral("example.com"), QStringLiteral("Yw"), {QStringLiteral("AAAA")}),
                    assertion),
        none);
    QCOMPARE(outcomeText(passkeys.assertion(QStringLiteral("example.com"), QStringLiteral("Yw"), {}), assertion), none);
    // A store that cannot be read is not "no passkey"; a locked one says how to go on.
    store.setFailing(InMemoryKeyValueStore::Read);
    QCOMPARE(
        outcomeText(passkeys.assertion(QStringLiteral("example.com"), QStringLiteral("Yw"), {QStringLiteral("AAAA")}),
                    assertion),
        QStringLiteral("Your login keyring is locked \u2014 unlock it, then try again."));
    store.setFailingKind(StoreError::Kind::failed);
    QCOMPARE(
        outcomeText(passkeys.assertion(QStringLiteral("example.com"), QStringLiteral("Yw"), {QStringLiteral("AAAA")}),
                    assertion),
        QStringLiteral(
            "Passkeys are not available in this app on this platform yet \u2014 sign in with a recovery code."));
}

void TestSoftwarePasskey::lockedStoreWritesNothing_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("excluding");
    QTest::addColumn<QString>("sentence");
    const QString unlock = QStringLiteral("Your login keyring is locked \u2014 unlock it, then try again.");
    const QString unavailable = QStringLiteral(
        "Passkeys are not available in this app on this platform yet \u2014 sign in with a recovery code.");
    QTest::newRow("locked") << int(InMemoryKeyValueStore::Every) << true << true << unlock;
    QTest::newRow("locked, nothing to exclude") << int(InMemoryKeyValueStore::Every) << true << false << unlock;
    QTest::newRow("writes refused by a locked store") << int(InMemoryKeyValueStore::Write) << true << true << unlock;
    QTest::newRow("store out of reach") << int(InMemoryKeyValueStore::Every) << false << true << unavailable;
    QTest::newRow("writes fail") << int(InMemoryKeyValueStore::Write) << false << false << unavailable;
}

void TestSoftwarePasskey::lockedStoreWritesNothing()
{
    QFETCH(int, failing);
    QFETCH(bool, locked);
    QFETCH(bool, excluding);
    QFETCH(QString, sentence);
    InMemoryKeyValueStore store;
    SoftwarePasskeyAuthenticator software(store, kHost);
    PlatformPasskeyAuthenticator passkeys(software);
    store.setFailing(failing);
    store.setFailingKind(locked ? StoreError::Kind::locked : StoreError::Kind::failed);
    const QStringList exclude = excluding ? QStringList{QStringLiteral("AAAA")} : QStringList{};
    QCOMPARE(outcomeText(passkeys.create(options(QStringLiteral("example.com"), "c", exclude))), sentence);
    QVERIFY(store.contents().isEmpty());
}

void TestSoftwarePasskey::unreadableStoredKey()
{
    InMemoryKeyValueStore store;
    SoftwarePasskeyAuthenticator software(store, kHost);
    PlatformPasskeyAuthenticator passkeys(software);
    awaitTask(store.write(SoftwarePasskeyAuthenticator::storeKey(QStringLiteral("example.com"), QStringLiteral("AAAA")),
                          QStringLiteral(R"({"key":"bm90IGEga2V5","user":"u","created":1})")));
    std::optional<AssertionResult> assertion;
    QCOMPARE(
        outcomeText(passkeys.assertion(QStringLiteral("example.com"), QStringLiteral("Yw"), {QStringLiteral("AAAA")}),
                    assertion),
        QStringLiteral("The passkey kept on this computer cannot be read."));
}

QUENMAR_TEST_GUILESS_MAIN(TestSoftwarePasskey)
#include "tst_software_passkey.moc"
