// Every applicable Wycheproof vector against the crypto primitives: valid vectors must give
// the expected bytes, invalid ones must be refused.

#include "common/test_main.h"
#include "core/crypto/primitives.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

using namespace quenmar::crypto;
using Json = nlohmann::json;

namespace {

// The vectors live in the shared folder beside the project (../shared), not in the tree.
QString vectorFolder()
{
    return QDir::cleanPath(QStringLiteral(QUENMAR_SHARED_DIR "/vectors/wycheproof"));
}

// One vector file, or nothing (with a warning naming what is missing) when it cannot be read.
std::optional<Json> loadVectors(const char *name)
{
    QFile f(vectorFolder() + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("cannot read %s", qPrintable(f.fileName()));
        return std::nullopt;
    }
    Json doc = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (doc.is_discarded()) {
        qWarning("%s is not JSON", qPrintable(f.fileName()));
        return std::nullopt;
    }
    return doc;
}

QByteArray hex(const Json &v)
{
    return QByteArray::fromHex(QByteArray::fromStdString(v.get<std::string>()));
}

QByteArray rowName(const char *file, const Json &t)
{
    return QByteArray(file) + " #" + QByteArray::number(t.at("tcId").get<int>()) + " "
        + QByteArray::fromStdString(t.at("comment").get<std::string>());
}

bool isZero(const QByteArray &b)
{
    return b.count('\0') == b.size();
}

} // namespace

class TestWycheproof : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString folder = vectorFolder();
        if (!QDir(folder).exists())
            QFAIL(qPrintable(
                QStringLiteral("The Wycheproof vectors are missing: the folder %1 does not exist.").arg(folder)));
    }

    void x25519_data()
    {
        QTest::addColumn<QByteArray>("priv");
        QTest::addColumn<QByteArray>("pub");
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<bool>("refuse");
        const std::optional<Json> vectors = loadVectors("x25519_test.json");
        QVERIFY(vectors);
        const Json &doc = *vectors;
        int rows = 0;
        for (const auto &g : doc.at("testGroups")) {
            QCOMPARE(g.at("curve").get<std::string>(), std::string("curve25519"));
            for (const auto &t : g.at("tests")) {
                const QByteArray shared = hex(t.at("shared"));
                // "acceptable" vectors are computed like valid ones, except that an all-zero
                // secret (a low-order peer key) must be refused.
                const bool refuse = t.at("result") == "invalid" || isZero(shared);
                QTest::newRow(rowName("x25519", t).constData())
                    << hex(t.at("private")) << hex(t.at("public")) << shared << refuse;
                ++rows;
            }
        }
        QVERIFY(rows >= 500);
    }

    void x25519()
    {
        QFETCH(QByteArray, priv);
        QFETCH(QByteArray, pub);
        QFETCH(QByteArray, shared);
        QFETCH(bool, refuse);
        if (refuse) {
            QVERIFY_THROWS_EXCEPTION(CryptoError, x25519SharedSecret(priv, pub));
            QVERIFY_THROWS_EXCEPTION(CryptoError, deriveWrapKey(priv, pub, QStringLiteral("s-abc123")));
        } else {
            QCOMPARE(x25519SharedSecret(priv, pub).toHex(), shared.toHex());
        }
    }

    void ed25519_data()
    {
        QTest::addColumn<QByteArray>("pub");
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QByteArray>("sig");
        QTest::addColumn<bool>("valid");
        const std::optional<Json> vectors = loadVectors("ed25519_test.json");
        QVERIFY(vectors);
        const Json &doc = *vectors;
        int rows = 0;
        for (const auto &g : doc.at("testGroups")) {
            const QByteArray pub = hex(g.at("publicKey").at("pk"));
            for (const auto &t : g.at("tests")) {
                QTest::newRow(rowName("ed25519", t).constData())
                    << pub << hex(t.at("msg")) << hex(t.at("sig")) << (t.at("result") == "valid");
                ++rows;
            }
        }
        QVERIFY(rows >= 150);
    }

    void ed25519()
    {
        QFETCH(QByteArray, pub);
        QFETCH(QByteArray, msg);
        QFETCH(QByteArray, sig);
        QFETCH(bool, valid);
        QCOMPARE(ed25519Verify(pub, msg, sig), valid);
    }

    void aesGcm_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("iv");
        QTest::addColumn<QByteArray>("aad");
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QByteArray>("ctTag");
        QTest::addColumn<bool>("valid");
        const std::optional<Json> vectors = loadVectors("aes_gcm_test.json");
        QVERIFY(vectors);
        const Json &doc = *vectors;
        int rows = 0;
        for (const auto &g : doc.at("testGroups")) {
            // The sealed box uses 256-bit keys, 96-bit nonces and 128-bit tags only.
            if (g.at("keySize") != 256 || g.at("ivSize") != 96 || g.at("tagSize") != 128)
                continue;
            for (const auto &t : g.at("tests")) {
                QTest::newRow(rowName("aes_gcm", t).constData())
                    << hex(t.at("key")) << hex(t.at("iv")) << hex(t.at("aad")) << hex(t.at("msg"))
                    << hex(t.at("ct")) + hex(t.at("tag")) << (t.at("result") == "valid");
                ++rows;
            }
        }
        QVERIFY(rows >= 60);
    }

    void aesGcm()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, iv);
        QFETCH(QByteArray, aad);
        QFETCH(QByteArray, msg);
        QFETCH(QByteArray, ctTag);
        QFETCH(bool, valid);
        const QByteArray box = iv + ctTag;
        const auto opened = open(key, box, aad);
        if (valid) {
            QVERIFY(opened.has_value());
            QCOMPARE(opened->toHex(), msg.toHex());
            QCOMPARE(sealWithNonce(key, iv, msg, aad).toHex(), box.toHex());
        } else {
            QVERIFY(!opened.has_value());
            QVERIFY(sealWithNonce(key, iv, msg, aad) != box);
        }
    }

    void hkdf_data()
    {
        QTest::addColumn<QByteArray>("ikm");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("okm");
        QTest::addColumn<bool>("valid");
        const std::optional<Json> vectors = loadVectors("hkdf_sha256_test.json");
        QVERIFY(vectors);
        const Json &doc = *vectors;
        int rows = 0;
        for (const auto &g : doc.at("testGroups")) {
            for (const auto &t : g.at("tests")) {
                QTest::newRow(rowName("hkdf", t).constData())
                    << hex(t.at("ikm")) << hex(t.at("salt")) << hex(t.at("info")) << t.at("size").get<int>()
                    << hex(t.at("okm")) << (t.at("result") == "valid");
                ++rows;
            }
        }
        QVERIFY(rows >= 80);
    }

    void hkdf()
    {
        QFETCH(QByteArray, ikm);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(int, size);
        QFETCH(QByteArray, okm);
        QFETCH(bool, valid);
        if (valid)
            QCOMPARE(hkdfSha256(ikm, salt, info, size).toHex(), okm.toHex());
        else
            QVERIFY_THROWS_EXCEPTION(CryptoError, hkdfSha256(ikm, salt, info, size));
    }

    void hmac_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<bool>("valid");
        const std::optional<Json> vectors = loadVectors("hmac_sha256_test.json");
        QVERIFY(vectors);
        const Json &doc = *vectors;
        int rows = 0;
        for (const auto &g : doc.at("testGroups")) {
            for (const auto &t : g.at("tests")) {
                QTest::newRow(rowName("hmac", t).constData())
                    << hex(t.at("key")) << hex(t.at("msg")) << hex(t.at("tag")) << (t.at("result") == "valid");
                ++rows;
            }
        }
        QVERIFY(rows >= 170);
    }

    void hmac()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, msg);
        QFETCH(QByteArray, tag);
        QFETCH(bool, valid);
        // Truncated tags are compared on their length.
        const QByteArray mac = hmacSha256(key, msg);
        QCOMPARE(mac.size(), 32);
        QCOMPARE(mac.left(tag.size()) == tag, valid);
    }

    void pbkdf2_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("dk");
        const std::optional<Json> vectors = loadVectors("pbkdf2_hmacsha256_test.json");
        QVERIFY(vectors);
        const Json &doc = *vectors;
        int rows = 0;
        for (const auto &g : doc.at("testGroups")) {
            for (const auto &t : g.at("tests")) {
                // Every vector of this file is valid: the derived key must match.
                QCOMPARE(t.at("result").get<std::string>(), std::string("valid"));
                QTest::newRow(rowName("pbkdf2", t).constData()) << hex(t.at("password")) << hex(t.at("salt"))
                                                                << t.at("iterationCount").get<int>() << hex(t.at("dk"));
                ++rows;
            }
        }
        QVERIFY(rows >= 60);
    }

    void pbkdf2()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, dk);
        QCOMPARE(pbkdf2HmacSha256(password, salt, iterations, int(dk.size())).toHex(), dk.toHex());
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestWycheproof)
#include "tst_wycheproof.moc"
