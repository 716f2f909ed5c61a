// Known answers that freeze what every device of an account must produce alike: the labels,
// the JSON the documents are written as, the blob layout and the key derivation. The expected
// boxes were computed with another AES-GCM and PBKDF2 implementation from the label texts as
// spelled here. A failure here means devices running this build could no longer read what
// others wrote.

#include "common/test_main.h"
#include "support/await_task.h"

#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"
#include "core/sync/pinned.h"
#include "core/sync/sync_key.h"
#include "core/sync/workspace_doc.h"
#include "core/wire/strict_json.h"

#include <QTest>

using namespace quenmar;
using quenmar::testing::awaitTask;

namespace {

QByteArray kKey()
{
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char(i));
    return key;
}

QByteArray kNonce()
{
    QByteArray nonce;
    for (int i = 0xa0; i < 0xac; ++i)
        nonce.append(char(i));
    return nonce;
}

const QByteArray kWorkspaceJson = "{\"v\":1,\"workspaces\":[{\"id\":\"ws-0123456789ab\",\"name\":\"B\xc3\xbcro\","
                                  "\"color\":\"#ff8800\",\"position\":0}],"
                                  "\"members\":{\"s-1\":\"ws-0123456789ab\"}}";
const QString kWorkspaceBlob =
    QStringLiteral("oKGio6SlpqeoqaqrnToKD3/"
                   "6Lp0VCvW4dAqhvRXfeyrJzGAF+CwcpAjYWDHjRHTLmhRkBWb9ZuolWO2YKn5kckCS2cIzMSlyhhPq3NvOp1UShoKGzNr"
                   "PKK3i7sqieMLQrK73WNRFQ8eduCDx4uZO2XCMteC8qCthp7LPX1d9UZ/sBq8JGfjmndU30DC4MlD3dPUQQi4Mf5m3qZS2+A==");

const QByteArray kPinnedJson = "{\"v\":1,\"pins\":[{\"m\":\"m-kat\",\"s\":\"s-1\"}]}";
const QString kPinnedBlob =
    QStringLiteral("oKGio6SlpqeoqaqrnToKD3/6Lp0SDOmgJUCbpVLBeyqw2m8H/XoEql3YVzvwBWrOjV8OQFYK059iWK/gEdfYp0Yoxaw=");

// The data key 0x42 x 32 wrapped under PBKDF2-HMAC-SHA256("correct horse battery staple",
// salt 0x10..0x1f, 600,000 iterations).
const QString kWrappedDk =
    QStringLiteral("oKGio6Slpqeoqaqr+b1bbOiT4Xa63KIKyRyMzpGTHsbc9vTlrS0II5srtNGWT4itr/timlwGxNxciu6a");

WorkspaceDoc katDoc()
{
    WorkspaceDoc doc;
    doc.workspaces.append(
        Workspace{QStringLiteral("ws-0123456789ab"), QStringLiteral("B\u00fcro"), QStringLiteral("#ff8800"), 0});
    doc.members.insert(QStringLiteral("s-1"), QStringLiteral("ws-0123456789ab"));
    return doc;
}

} // namespace

class TestSyncBlobFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labels()
    {
        QCOMPARE(QByteArray(crypto::kSyncDkLabel), QByteArray("quenmar/v1/sync-dk"));
        QCOMPARE(QByteArray(crypto::kWorkspaceDocLabel), QByteArray("quenmar/v1/ws-doc:"));
        QCOMPARE(QByteArray(crypto::kPinnedLabel), QByteArray("quenmar/v1/pinned"));
    }

    void workspaceBlob()
    {
        QCOMPARE(wire::dump(katDoc().toJson()), kWorkspaceJson);
        const QByteArray box =
            crypto::sealWithNonce(kKey(), kNonce(), kWorkspaceJson, workspaceAad(QStringLiteral("m-kat")));
        QCOMPARE(crypto::b64(box), kWorkspaceBlob);
        const auto doc = decryptWorkspaceBlob(kKey(), QStringLiteral("m-kat"), kWorkspaceBlob);
        QVERIFY(doc.has_value());
        QCOMPARE(*doc, katDoc());
        // Bound to its machine.
        QVERIFY(!decryptWorkspaceBlob(kKey(), QStringLiteral("m-kat2"), kWorkspaceBlob));
        QVERIFY(!decryptWorkspaceBlob(kKey(), QStringLiteral("m-ka"), kWorkspaceBlob));
        // And a fresh blob of the same document opens the same way.
        QCOMPARE(decryptWorkspaceBlob(kKey(), QStringLiteral("m-kat"),
                                      encryptWorkspaceBlob(kKey(), QStringLiteral("m-kat"), katDoc())),
                 std::optional<WorkspaceDoc>(katDoc()));
    }

    void pinnedBlob()
    {
        PinnedDoc doc;
        doc.pins.append(Pin{QStringLiteral("m-kat"), QStringLiteral("s-1")});
        QCOMPARE(wire::dump(doc.toJson()), kPinnedJson);
        QCOMPARE(crypto::b64(crypto::sealWithNonce(kKey(), kNonce(), kPinnedJson, "quenmar/v1/pinned")), kPinnedBlob);
        QCOMPARE(decryptPinnedBlob(kKey(), kPinnedBlob), std::optional<PinnedDoc>(doc));
        // The pinned label is not a workspace label.
        QVERIFY(!decryptWorkspaceBlob(kKey(), QString(), kPinnedBlob));
    }

    // Another device's wrap at the standard iteration count opens with the default count.
    void wrappedDataKey()
    {
        QByteArray salt;
        for (int i = 0x10; i < 0x20; ++i)
            salt.append(char(i));
        const auto wrapped = crypto::fromB64(kWrappedDk);
        QVERIFY(wrapped);
        QCOMPARE(wrapped->size(), 60);
        QCOMPARE(kWrappedDk.size(), 80);
        const auto dataKey = awaitTask([&]() -> QCoro::Task<std::optional<QByteArray>> {
            co_return co_await unwrapDk(QStringLiteral("correct horse battery staple"), salt, *wrapped);
        }());
        QCOMPARE(dataKey, std::optional<QByteArray>(QByteArray(32, '\x42')));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSyncBlobFormat)
#include "tst_sync_blob_format.moc"
