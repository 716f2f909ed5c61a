// The device signing identity and the signed command envelope.

#include "common/test_main.h"
#include "core/crypto/device.h"
#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"

#include "support/await_task.h"
#include "support/slow_store.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <QDateTime>
#include <QTest>

using namespace quenmar;
using namespace quenmar::crypto;
using quenmar::testing::awaitTask;

namespace {

const QString kKey = QStringLiteral("quenmar:device:key");

// Ed25519 verification straight on libcrypto, independent of the code under test.
bool opensslVerify(const QByteArray &pub, const QByteArray &message, const QByteArray &sig)
{
    EVP_PKEY *key =
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(pub.constData()),
                                    static_cast<size_t>(pub.size()));
    if (!key)
        return false;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(
               ctx, reinterpret_cast<const unsigned char *>(sig.constData()), static_cast<size_t>(sig.size()),
               reinterpret_cast<const unsigned char *>(message.constData()), static_cast<size_t>(message.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

QByteArray unb64(const nlohmann::ordered_json &v)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(v.get<std::string>()));
}

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsOnceAndReadsBack()
    {
        InMemoryKeyValueStore store;
        const Device created = awaitTask(loadOrCreateDevice(store));
        QCOMPARE(created.seed.size(), 32);
        QCOMPARE(created.pub, ed25519PublicKey(created.seed));
        const QString stored = store.contents().value(kKey);
        QCOMPARE(stored, QString::fromLatin1(created.seed.toHex()));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(stored).hasMatch());

        const Device again = awaitTask(loadOrCreateDevice(store));
        QCOMPARE(again.seed, created.seed);
        QCOMPARE(again.pub, created.pub);
    }

    void readsAStoredKey_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("lower case") << QStringLiteral(
            "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
        QTest::newRow("upper case") << QStringLiteral(
            "9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60");
    }

    void readsAStoredKey()
    {
        QFETCH(QString, stored);
        InMemoryKeyValueStore store;
        awaitTask(store.write(kKey, stored));
        const Device device = awaitTask(loadOrCreateDevice(store));
        // RFC 8032 test 1.
        QCOMPARE(device.pub.toHex(), QByteArray("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
        QCOMPARE(store.contents().value(kKey), stored);
    }

    void damagedKeyIsRefusedAndKept_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString();
        QTest::newRow("63 digits") << QString(63, QLatin1Char('a'));
        QTest::newRow("65 digits") << QString(65, QLatin1Char('a'));
        QTest::newRow("62 digits") << QString(62, QLatin1Char('a'));
        QTest::newRow("not hex") << QString(63, QLatin1Char('a')) + QLatin1Char('g');
        QTest::newRow("spaces") << QStringLiteral("9d61 19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
        QTest::newRow("base64 of a seed") << QStringLiteral("nWGxne/9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A=");
    }

    void damagedKeyIsRefusedAndKept()
    {
        QFETCH(QString, stored);
        InMemoryKeyValueStore store;
        awaitTask(store.write(kKey, stored));
        QVERIFY_THROWS_EXCEPTION(DeviceKeyError, awaitTask(loadOrCreateDevice(store)));
        QCOMPARE(store.contents().value(kKey), stored);
    }

    void storeFailurePropagates()
    {
        InMemoryKeyValueStore store;
        store.setFailing(true);
        QVERIFY_THROWS_EXCEPTION(StoreError, awaitTask(loadOrCreateDevice(store)));
    }

    // Several machines connecting at once before any key exists all get the same identity.
    void concurrentFirstCallersShareOneCreation()
    {
        testing::SlowStore store;
        auto a = loadOrCreateDevice(store);
        auto b = loadOrCreateDevice(store);
        auto c = loadOrCreateDevice(store);
        const Device da = awaitTask(std::move(a));
        const Device db = awaitTask(std::move(b));
        const Device dc = awaitTask(std::move(c));
        QCOMPARE(db.seed, da.seed);
        QCOMPARE(dc.seed, da.seed);
        QCOMPARE(store.writes(), 1);
        QCOMPARE(store.inner().contents().value(kKey), QString::fromLatin1(da.seed.toHex()));
    }

    void envelopeVerifiesOverTheSignedLayout_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("session command") << "m-7f3a"
                                         << "s-ab12cd" << QByteArray("{\"t\":\"hello\",\"pub\":\"AAAA\"}");
        QTest::newRow("machine-wide command") << "m-7f3a"
                                              << "" << QByteArray("{\"t\":\"list\"}");
        QTest::newRow("non-ASCII body and machine")
            << QStringLiteral("m\u00e9") << "files" << QStringLiteral("{\"path\":\"\u00e9\u4e2d\"}").toUtf8();
    }

    void envelopeVerifiesOverTheSignedLayout()
    {
        QFETCH(QString, machine);
        QFETCH(QString, channel);
        QFETCH(QByteArray, body);
        const Device device = Device::fromSeed(randomBytes(32));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QByteArray envelope = signCmd(device, machine, channel, body);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        QVERIFY(!envelope.contains(' '));
        const auto doc = nlohmann::ordered_json::parse(envelope.toStdString());
        std::vector<std::string> keys;
        for (const auto &item : doc.items())
            keys.push_back(item.key());
        QCOMPARE(keys, (std::vector<std::string>{"dev", "ts", "nonce", "body", "sig"}));
        QVERIFY(doc["ts"].is_number_integer());
        const qint64 ts = doc["ts"].get<qint64>();
        QVERIFY(ts >= before && ts <= after);
        QCOMPARE(unb64(doc["dev"]), device.pub);
        QCOMPARE(doc["dev"].get<std::string>(), device.pub.toBase64().toStdString()); // padded
        const QByteArray nonce = unb64(doc["nonce"]);
        QCOMPARE(nonce.size(), 16);
        QCOMPARE(unb64(doc["body"]), body);
        const QByteArray sig = unb64(doc["sig"]);
        QCOMPARE(sig.size(), 64);

        const QByteArray signedText =
            "quenmar/v1/cmd|" + machine.toUtf8() + "|" + channel.toUtf8() + "|" + QByteArray::number(ts) + "|";
        QCOMPARE(QByteArray(kCommandLabel), QByteArray("quenmar/v1/cmd"));
        QVERIFY(opensslVerify(device.pub, signedText + nonce + body, sig));
        // The signature binds machine, channel, time and body.
        QVERIFY(!opensslVerify(
            device.pub, "quenmar/v1/cmd|other|" + channel.toUtf8() + "|" + QByteArray::number(ts) + "|" + nonce + body,
            sig));
        QVERIFY(!opensslVerify(device.pub, signedText + nonce + body + " ", sig));
        QVERIFY(!opensslVerify(device.pub,
                               "quenmar/v1/cmd|" + machine.toUtf8() + "|" + channel.toUtf8() + "|"
                                   + QByteArray::number(ts + 1) + "|" + nonce + body,
                               sig));

        // Every envelope gets a fresh nonce.
        const auto second = nlohmann::ordered_json::parse(signCmd(device, machine, channel, body).toStdString());
        QVERIFY(unb64(second["nonce"]) != nonce);
    }

    void envelopeWithGivenTimeAndNonce()
    {
        const Device device =
            Device::fromSeed(QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
        const QByteArray nonce(16, '\x01');
        const QByteArray envelope = signCmdWith(device, "m", "", "{}", 1700000000123, nonce);
        QVERIFY(envelope.startsWith("{\"dev\":\"11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\",\"ts\":1700000000123,"
                                    "\"nonce\":\"AQEBAQEBAQEBAQEBAQEBAQ==\",\"body\":\"e30=\",\"sig\":\""));
        QVERIFY_THROWS_EXCEPTION(CryptoError, signCmdWith(device, "m", "", "{}", 1, QByteArray(15, 'x')));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
