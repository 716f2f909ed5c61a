// Sealed boxes, wrap-key derivation, signing from a seed, fingerprints and the text forms.

#include "common/test_main.h"
#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"

#include <QSet>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace quenmar::crypto;

namespace {
QByteArray h(const char *hex)
{
    return QByteArray::fromHex(hex);
}

const QByteArray kAlicePriv = h("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const QByteArray kAlicePub = h("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const QByteArray kBobPriv = h("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const QByteArray kBobPub = h("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
} // namespace

class TestPrimitives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sealOpensWithItsKeyAndAad_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<QByteArray>("aad");
        QTest::newRow("empty plaintext, empty aad") << QByteArray() << QByteArray();
        QTest::newRow("one byte") << QByteArray("x") << QByteArray("s-ab12cd|o");
        QTest::newRow("binary with zeros") << QByteArray("\0\1\2\0", 4) << QByteArray("files|u");
        QTest::newRow("large") << QByteArray(100000, 'z') << QByteArray("s-000000|i");
    }

    void sealOpensWithItsKeyAndAad()
    {
        QFETCH(QByteArray, plaintext);
        QFETCH(QByteArray, aad);
        const QByteArray key = randomBytes(32);
        const QByteArray box = seal(key, plaintext, aad);
        QCOMPARE(box.size(), plaintext.size() + 28);
        const auto opened = open(key, box, aad);
        QVERIFY(opened.has_value());
        QCOMPARE(*opened, plaintext);
        // Every box gets its own nonce.
        QVERIFY(seal(key, plaintext, aad).left(12) != box.left(12));
    }

    void openRefusesAlteredBoxes_data()
    {
        QTest::addColumn<int>("flipAt"); // -1: no flip
        QTest::addColumn<bool>("otherKey");
        QTest::addColumn<QByteArray>("aad");
        QTest::addColumn<int>("truncateTo"); // -1: keep the length
        QTest::newRow("wrong aad") << -1 << false << QByteArray("s-ab12cd|i") << -1;
        QTest::newRow("aad missing") << -1 << false << QByteArray() << -1;
        QTest::newRow("wrong key") << -1 << true << QByteArray("s-ab12cd|o") << -1;
        QTest::newRow("nonce byte flipped") << 3 << false << QByteArray("s-ab12cd|o") << -1;
        QTest::newRow("ciphertext byte flipped") << 12 << false << QByteArray("s-ab12cd|o") << -1;
        QTest::newRow("tag byte flipped") << 12 + 5 + 15 << false << QByteArray("s-ab12cd|o") << -1;
        QTest::newRow("tag cut short") << -1 << false << QByteArray("s-ab12cd|o") << 12 + 5 + 15;
        QTest::newRow("27 bytes") << -1 << false << QByteArray("s-ab12cd|o") << 27;
        QTest::newRow("empty") << -1 << false << QByteArray("s-ab12cd|o") << 0;
    }

    void openRefusesAlteredBoxes()
    {
        QFETCH(int, flipAt);
        QFETCH(bool, otherKey);
        QFETCH(QByteArray, aad);
        QFETCH(int, truncateTo);
        const QByteArray key = randomBytes(32);
        QByteArray box = seal(key, "hello", "s-ab12cd|o");
        QVERIFY(open(key, box, "s-ab12cd|o").has_value());
        if (flipAt >= 0)
            box[flipAt] = static_cast<char>(box[flipAt] ^ 0x01);
        if (truncateTo >= 0)
            box.truncate(truncateTo);
        QVERIFY(!open(otherKey ? randomBytes(32) : key, box, aad).has_value());
    }

    void openTriesA28ByteBox()
    {
        const QByteArray key = randomBytes(32);
        const QByteArray box = seal(key, QByteArray(), "a");
        QCOMPARE(box.size(), 28);
        const auto opened = open(key, box, "a");
        QVERIFY(opened.has_value());
        QVERIFY(opened->isEmpty());
    }

    void keysOfWrongLength()
    {
        QVERIFY_THROWS_EXCEPTION(CryptoError, seal(randomBytes(31), "x", ""));
        QVERIFY_THROWS_EXCEPTION(CryptoError, seal(randomBytes(16), "x", ""));
        const QByteArray box = seal(randomBytes(32), "x", "");
        QVERIFY(!open(randomBytes(33), box, "").has_value());
        QVERIFY_THROWS_EXCEPTION(CryptoError, x25519SharedSecret(randomBytes(31), kBobPub));
        QVERIFY_THROWS_EXCEPTION(CryptoError, x25519SharedSecret(kAlicePriv, randomBytes(33)));
        QVERIFY_THROWS_EXCEPTION(CryptoError, ed25519Sign(randomBytes(31), "m"));
        QVERIFY(!ed25519Verify(randomBytes(31), "m", randomBytes(64)));
    }

    // Both ends of a key exchange derive the same wrap key, and it matches an HKDF-SHA256
    // computed independently over the RFC 7748 shared secret with the key-wrap label.
    void wrapKeyAgreesOnBothEnds_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("session id") << QStringLiteral("s-ab12cd")
                                    << h("da17bc0c043936582e29b7add7a9a122284167b55dbe04486575f322fee225ef");
        QTest::newRow("files") << QStringLiteral("files")
                               << h("d47bd88eb581e8b1e234ece50f60b1758fdf3703d677746565e99f962b78edaa");
    }

    void wrapKeyAgreesOnBothEnds()
    {
        QFETCH(QString, sessionId);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray(kKeyWrapLabel), QByteArray("quenmar/v1/key-wrap"));
        QCOMPARE(x25519PublicKey(kAlicePriv).toHex(), kAlicePub.toHex());
        QCOMPARE(deriveWrapKey(kAlicePriv, kBobPub, sessionId).toHex(), expected.toHex());
        QCOMPARE(deriveWrapKey(kBobPriv, kAlicePub, sessionId).toHex(), expected.toHex());
    }

    void ephemeralPairsAreFreshAndConsistent()
    {
        const auto a = generateEphemeral();
        const auto b = generateEphemeral();
        QCOMPARE(a.priv.size(), 32);
        QCOMPARE(a.pub.size(), 32);
        QCOMPARE(x25519PublicKey(a.priv), a.pub);
        QVERIFY(a.priv != b.priv);
        QCOMPARE(deriveWrapKey(a.priv, b.pub, "s-x"), deriveWrapKey(b.priv, a.pub, "s-x"));
        QVERIFY(deriveWrapKey(a.priv, b.pub, "s-x") != deriveWrapKey(a.priv, b.pub, "s-y"));
    }

    // RFC 8032 section 7.1, tests 1 to 3: public key and signature from the 32-byte seed.
    void ed25519FromSeed_data()
    {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QByteArray>("pub");
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QByteArray>("sig");
        QTest::newRow("test 1") << h("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
                                << h("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a") << QByteArray()
                                << h("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                                     "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
        QTest::newRow("test 2") << h("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")
                                << h("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c") << h("72")
                                << h("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                     "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
        QTest::newRow("test 3") << h("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7")
                                << h("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025") << h("af82")
                                << h("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                                     "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
    }

    void ed25519FromSeed()
    {
        QFETCH(QByteArray, seed);
        QFETCH(QByteArray, pub);
        QFETCH(QByteArray, msg);
        QFETCH(QByteArray, sig);
        QCOMPARE(ed25519PublicKey(seed).toHex(), pub.toHex());
        QCOMPARE(ed25519Sign(seed, msg).toHex(), sig.toHex());
        // A kept key signs the same, again and again, and so does a copy of it.
        const Ed25519Key key(seed);
        QCOMPARE(key.publicKey().toHex(), pub.toHex());
        QCOMPARE(key.sign(msg).toHex(), sig.toHex());
        const Ed25519Key copy = key;
        QCOMPARE(copy.sign(msg).toHex(), sig.toHex());
        QVERIFY(ed25519Verify(pub, msg, sig));
        QVERIFY(!ed25519Verify(pub, msg + "!", sig));
    }

    void fingerprints_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("32 zero bytes") << QByteArray(32, '\0')
                                       << QStringLiteral("SHA256:Zmh6rfhivXdsj8GLjp+OIAiXFIVu4jOzkCpZHQ1fKSU");
        QTest::newRow("bytes 0..31") << h("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                     << QStringLiteral("SHA256:Yw3NKWbEM2aRElRIu7JbT/QSpJxzLbLIq8G4WBvXEN0");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
    }

    void fingerprints()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, expected);
        QCOMPARE(fingerprint(key), expected);
        QCOMPARE(fingerprint(key).size(), 50);
        QCOMPARE(fingerprint(randomBytes(32)).size(), 50);
    }

    void base64Forms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("padded");
        QTest::addColumn<QString>("unpadded");
        QTest::newRow("empty") << QByteArray() << QString() << QString();
        QTest::newRow("f") << QByteArray("f") << QStringLiteral("Zg==") << QStringLiteral("Zg");
        QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("Zm8=") << QStringLiteral("Zm8");
        QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("Zm9v") << QStringLiteral("Zm9v");
        QTest::newRow("standard alphabet") << h("fbff") << QStringLiteral("+/8=") << QStringLiteral("+/8");
    }

    void base64Forms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, padded);
        QFETCH(QString, unpadded);
        QCOMPARE(b64(bytes), padded);
        QCOMPARE(b64NoPad(bytes), unpadded);
        QCOMPARE(fromB64(padded), std::optional<QByteArray>(bytes));
    }

    void base64RefusesOtherAlphabets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("url-safe") << QStringLiteral("-_8=");
        QTest::newRow("space") << QStringLiteral("Zm9v Zm9v");
        QTest::newRow("non-ascii") << QStringLiteral("Zm9\u00e9");
        QTest::newRow("junk") << QStringLiteral("Zm9v!");
    }

    void base64RefusesOtherAlphabets()
    {
        QFETCH(QString, text);
        QVERIFY(!fromB64(text).has_value());
    }

    void hexForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lower") << QStringLiteral("00ff7a") << true;
        QTest::newRow("upper") << QStringLiteral("00FF7A") << true;
        QTest::newRow("odd length") << QStringLiteral("00f") << false;
        QTest::newRow("not hex") << QStringLiteral("0g") << false;
        QTest::newRow("space") << QStringLiteral("00 f") << false;
    }

    void hexForms()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto bytes = fromHex(text);
        QCOMPARE(bytes.has_value(), valid);
        if (valid) {
            QCOMPARE(*bytes, h("00ff7a"));
            QCOMPARE(toHex(*bytes), QStringLiteral("00ff7a"));
        }
    }

    void sha256AndHmacKnownAnswers()
    {
        // FIPS 180-2 "abc" and RFC 4231 test case 2.
        QCOMPARE(sha256("abc").toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
                 QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    }

    void pbkdf2RefusesEmptyWorkAndWipeZeroes()
    {
        QVERIFY_THROWS_EXCEPTION(CryptoError, pbkdf2HmacSha256("pw", "salt", 0, 32));
        QVERIFY_THROWS_EXCEPTION(CryptoError, pbkdf2HmacSha256("pw", "salt", 1, 0));
        // An empty password is a valid input (RFC 7914's first PBKDF2 vector has "passwd").
        QCOMPARE(pbkdf2HmacSha256("", "salt", 2, 32).size(), 32);
        QByteArray secret = pbkdf2HmacSha256("pw", "salt", 2, 32);
        const char *where = secret.constData();
        wipe(secret);
        QCOMPARE(secret.constData(), where);
        QCOMPARE(secret, QByteArray(32, '\0'));

        // Typed text is zeroed where it lies, for every string that shares it; a literal's
        // read-only characters are left alone.
        QString typed = QStringLiteral("hunter2");
        typed.detach();
        const QString handedOn = typed;
        const QChar *at = typed.constData();
        wipe(typed);
        QCOMPARE(typed.constData(), at);
        QCOMPARE(typed, QString(7, QChar(0)));
        QCOMPARE(handedOn, QString(7, QChar(0)));
        QString literal = QStringLiteral("hunter2");
        wipe(literal);
        QCOMPARE(literal, QStringLiteral("hunter2"));
    }

    // Nonces are drawn in batches: none repeats across many batches, nor between a forked
    // child and its parent (which hold the same batch in memory at the fork).
    void noncesNeverRepeat()
    {
        const QByteArray key = randomBytes(32);
        QSet<QByteArray> nonces;
        for (int i = 0; i < 2000; ++i)
            nonces.insert(seal(key, "x", "").left(kNonceSize));
        QCOMPARE(nonces.size(), 2000);
    }

    void forkedChildDrawsItsOwnNonces()
    {
        const QByteArray key = randomBytes(32);
        (void)seal(key, "x", ""); // the parent holds a batch with nonces still unused
        int fds[2];
        QCOMPARE(pipe(fds), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const QByteArray nonce = seal(key, "x", "").left(kNonceSize);
            const bool ok = write(fds[1], nonce.constData(), size_t(nonce.size())) == nonce.size();
            _exit(ok ? 0 : 1);
        }
        ::close(fds[1]);
        const QByteArray parentNonce = seal(key, "x", "").left(kNonceSize);
        QByteArray childNonce(kNonceSize, '\0');
        qsizetype got = 0;
        while (got < kNonceSize) {
            const ssize_t n = read(fds[0], childNonce.data() + got, size_t(kNonceSize - got));
            if (n <= 0)
                break;
            got += n;
        }
        ::close(fds[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(got, qsizetype(kNonceSize));
        QVERIFY(childNonce != parentNonce);
    }

    void randomBytesDiffer()
    {
        QCOMPARE(randomBytes(0).size(), 0);
        QCOMPARE(randomBytes(16).size(), 16);
        QVERIFY(randomBytes(16) != randomBytes(16));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestPrimitives)
#include "tst_primitives.moc"
