// Unit checks of the stand-in service's building blocks: relay fault rules,
// passkey origin and authenticator-data reading, base64 reading, password hashes.

#include "common/test_main.h"
#include "service/crypto_util.h"
#include "service/fault_plan.h"
#include "service/webauthn.h"
#include "support/standin/test_authenticator.h"

#include <QtTest>

using namespace quenmar::standin;

class TestStandinUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void faultRules_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("frames");   // per frame: u/d (direction) and the type, space separated
        QTest::addColumn<QString>("expected"); // per frame: P pass, D drop, W wait (delay), C close
        QTest::newRow("drop every frame") << "drop"
                                          << "u1 d33 u32"
                                          << "DDD";
        QTest::newRow("only one type") << "drop:type=33"
                                       << "d1 d33 u33 d1"
                                       << "PDDP";
        QTest::newRow("only downward") << "drop:dir=down"
                                       << "u1 d1 u32 d33"
                                       << "PDPD";
        QTest::newRow("only upward") << "delay:dir=up,ms=5"
                                     << "u1 d1"
                                     << "WP";
        QTest::newRow("after two") << "drop:after=2"
                                   << "u1 u1 u1 u1"
                                   << "PPDD";
        QTest::newRow("every second") << "drop:every=2"
                                      << "u1 u1 u1 u1 u1"
                                      << "DPDPD";
        QTest::newRow("after one, every third, twice") << "drop:after=1,every=3,count=2"
                                                       << "u1 u1 u1 u1 u1 u1 u1 u1 u1"
                                                       << "PDPPDPPPP";
        QTest::newRow("close acts once") << "close:type=32"
                                         << "u32 u32"
                                         << "CP";
        QTest::newRow("close twice when asked") << "close:count=2"
                                                << "u1 u1 u1"
                                                << "CCP";
        QTest::newRow("other types do not count") << "drop:type=1,every=2"
                                                  << "u1 u33 u1 u33 u1"
                                                  << "DPPPD";
    }

    void faultRules()
    {
        QFETCH(QString, spec);
        QFETCH(QString, frames);
        QFETCH(QString, expected);
        QString error;
        const auto rule = FaultPlan::parseRule(spec, &error);
        QVERIFY2(rule, qPrintable(error));
        FaultPlan plan;
        plan.add(*rule);
        QString got;
        for (const QString &f : frames.split(QLatin1Char(' '))) {
            const FrameDirection dir = f.startsWith(QLatin1Char('u')) ? FrameDirection::Up : FrameDirection::Down;
            const auto d = plan.decide(dir, quint8(f.mid(1).toInt()), QByteArray());
            got += QLatin1Char("PDWC"[d.kind]);
        }
        QCOMPARE(got, expected);
    }

    void faultRuleChannelAndFirstRuleWins()
    {
        FaultPlan plan;
        plan.add(*FaultPlan::parseRule(QStringLiteral("drop:channel=")));
        plan.add(*FaultPlan::parseRule(QStringLiteral("delay:ms=250")));
        const auto onEmpty = plan.decide(FrameDirection::Up, 19, QByteArray());
        QCOMPARE(onEmpty.kind, FaultDecision::Drop);
        const auto onSession = plan.decide(FrameDirection::Up, 1, "s-abcdef");
        QCOMPARE(onSession.kind, FaultDecision::Delay);
        QCOMPARE(onSession.delayMs, 250);
        plan.clear();
        QCOMPARE(plan.decide(FrameDirection::Up, 1, "s-abcdef").kind, FaultDecision::Pass);
    }

    void originMatching_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("rpId");
        QTest::addColumn<bool>("matches");
        QTest::newRow("http with port") << "http://127.0.0.1:8080"
                                        << "127.0.0.1" << true;
        QTest::newRow("https") << "https://quenmar.example"
                               << "quenmar.example" << true;
        QTest::newRow("trailing slash") << "https://quenmar.example/"
                                        << "quenmar.example" << true;
        QTest::newRow("other host") << "https://evil.example"
                                    << "quenmar.example" << false;
        QTest::newRow("sub-domain") << "https://a.quenmar.example"
                                    << "quenmar.example" << false;
        QTest::newRow("suffix trick") << "https://quenmar.example.evil"
                                      << "quenmar.example" << false;
        QTest::newRow("other scheme") << "ftp://quenmar.example"
                                      << "quenmar.example" << false;
        QTest::newRow("with a path") << "https://quenmar.example/login"
                                     << "quenmar.example" << false;
        QTest::newRow("user info") << "https://quenmar.example@evil.example"
                                   << "quenmar.example" << false;
        QTest::newRow("empty") << ""
                               << "quenmar.example" << false;
    }

    void originMatching()
    {
        QFETCH(QString, origin);
        QFETCH(QString, rpId);
        QFETCH(bool, matches);
        QCOMPARE(webauthn::originMatches(origin, rpId), matches);
    }

    void authenticatorDataLayout()
    {
        test::TestAuthenticator auth;
        auth.counter = 0x01020304;
        const QByteArray attested = auth.authData(QStringLiteral("rp.example"), 0x45, true);
        const auto parsed = webauthn::parseAuthenticatorData(attested);
        QVERIFY(parsed);
        QCOMPARE(parsed->signCount, quint32(0x01020304));
        QCOMPARE(parsed->flags, quint8(0x45));
        QCOMPARE(parsed->credentialId, auth.credentialId());
        QVERIFY(parsed->key);
        QCOMPARE(parsed->key->x, auth.coordinate("qx"));

        QString reason;
        QVERIFY(!webauthn::parseAuthenticatorData(attested.left(36), &reason));
        QVERIFY(!webauthn::parseAuthenticatorData(attested + "x", &reason));
        QCOMPARE(reason, QStringLiteral("trailing bytes in authenticator data"));
        QVERIFY(!webauthn::parseAuthenticatorData(attested.left(attested.size() - 3), &reason));
        QByteArray longId = attested;
        longId[53] = char(0x7f); // credential id length runs past the end
        QVERIFY(!webauthn::parseAuthenticatorData(longId, &reason));
        // Without the attested-data flag the same bytes are trailing garbage.
        QByteArray unflagged = attested;
        unflagged[32] = char(0x05);
        QVERIFY(!webauthn::parseAuthenticatorData(unflagged, &reason));
    }

    void coseKeyMustBeEs256()
    {
        test::TestAuthenticator auth;
        QVERIFY(webauthn::parseCoseEs256(auth.coseKey()));
        QCborMap rsa = QCborValue::fromCbor(auth.coseKey()).toMap();
        rsa.insert(3, -257);
        QVERIFY(!webauthn::parseCoseEs256(QCborValue(rsa).toCbor()));
        QCborMap shortX = QCborValue::fromCbor(auth.coseKey()).toMap();
        shortX.insert(-2, QByteArray(31, 'x'));
        QVERIFY(!webauthn::parseCoseEs256(QCborValue(shortX).toCbor()));
        QVERIFY(!webauthn::parseCoseEs256("not cbor at all"));
    }

    void es256OffCurvePointIsRefused()
    {
        test::TestAuthenticator auth;
        const QByteArray sig = auth.sign("message");
        const QByteArray x = auth.coordinate("qx");
        const QByteArray y = auth.coordinate("qy");
        QVERIFY(verifyEs256(x, y, "message", sig));
        QVERIFY(!verifyEs256(x, y, "massage", sig));
        QByteArray badY = y;
        badY[31] = char(badY[31] ^ 1);
        QVERIFY(!verifyEs256(x, badY, "message", sig));
        QVERIFY(!verifyEs256(x, y, "message", QByteArray()));
    }

    void base64Reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("unpadded url") << "-_8" << QByteArray("\xfb\xff", 2) << true;
        QTest::newRow("padded standard") << "+/8=" << QByteArray("\xfb\xff", 2) << true;
        QTest::newRow("empty") << "" << QByteArray() << true;
        QTest::newRow("bad character") << "ab*c" << QByteArray() << false;
        QTest::newRow("padding inside") << "ab=c" << QByteArray() << false;
        QTest::newRow("one stray character") << "abcde" << QByteArray() << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("ab\xc3\xa9") << QByteArray() << false;
    }

    void base64Reading()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const auto got = fromBase64Any(text);
        QCOMPARE(bool(got), valid);
        if (valid)
            QCOMPARE(*got, bytes);
    }

    void passwordHashes()
    {
        const QString stored = hashPassword(QStringLiteral("correct horse"), 10);
        QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$10$")));
        QVERIFY(verifyPassword(QStringLiteral("correct horse"), stored));
        QVERIFY(!verifyPassword(QStringLiteral("correct horsE"), stored));
        QVERIFY(hashPassword(QStringLiteral("correct horse"), 10) != stored); // salted
        // A known PBKDF2-HMAC-SHA256 vector (RFC 7914, section 11).
        QCOMPARE(pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
                 QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
        for (const char *bad : {"", "pbkdf2-sha256$x$AA==$AA==", "md5$1$AA==$AA==", "pbkdf2-sha256$10$$"})
            QVERIFY(!verifyPassword(QStringLiteral("correct horse"), QString::fromLatin1(bad)));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestStandinUnits)
#include "tst_standin_units.moc"
