// The account's data key: wrapping under the password on a worker, setup with its read-back,
// unlock, re-wrap after a password change, the local copy and the sync status.

#include "common/test_main.h"
#include "support/await_task.h"
#include "support/fake_sync_service.h"

#include "core/crypto/primitives.h"
#include "core/sync/sync_errors.h"
#include "core/sync/sync_key.h"

#include <QTest>
#include <QThreadPool>
#include <QTimer>

using namespace quenmar;
using quenmar::testing::awaitTask;
using testing::FakeSyncService;
using Call = FakeSyncService::Call;

namespace {

constexpr int kFewIterations = 16;
const QString kPassword = QStringLiteral("correct horse \u00e9");

// The key-encryption key and the wrap, computed here without the worker: PBKDF2-HMAC-SHA256
// over the password's UTF-8, sealed with the data-key label spelled out.
QByteArray kekOf(const QString &password, const QByteArray &salt, int iterations)
{
    return crypto::pbkdf2HmacSha256(password.toUtf8(), salt, iterations, 32);
}

SyncKeyRecord recordFor(const QByteArray &dataKey, const QString &password, int iterations)
{
    const QByteArray salt = crypto::randomBytes(16);
    const QByteArray wrapped = crypto::seal(kekOf(password, salt, iterations), dataKey, "quenmar/v1/sync-dk");
    return SyncKeyRecord{crypto::b64(salt), crypto::b64(wrapped)};
}

struct Counted
{
    int dataKey = 0;
    int status = 0;
    SyncNotices notices()
    {
        return SyncNotices{[this] { ++dataKey; }, [this] { ++status; }, {}};
    }
};

std::optional<QByteArray> storedKey(InMemoryKeyValueStore &store)
{
    return awaitTask(readDataKey(store));
}

} // namespace

class TestSyncKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unwrapOpensOnlyWhatWasWrapped_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("otherSalt");
        QTest::addColumn<int>("flipByte");
        QTest::addColumn<bool>("opens");
        QTest::newRow("same password and salt") << kPassword << false << -1 << true;
        QTest::newRow("wrong password") << QStringLiteral("correct horse e") << false << -1 << false;
        QTest::newRow("empty password") << QString() << false << -1 << false;
        QTest::newRow("other salt") << kPassword << true << -1 << false;
        QTest::newRow("nonce byte flipped") << kPassword << false << 0 << false;
        QTest::newRow("tag byte flipped") << kPassword << false << 59 << false;
    }

    void unwrapOpensOnlyWhatWasWrapped()
    {
        QFETCH(QString, password);
        QFETCH(bool, otherSalt);
        QFETCH(int, flipByte);
        QFETCH(bool, opens);
        const QByteArray dataKey = crypto::randomBytes(32);
        const QByteArray salt = crypto::randomBytes(16);
        QByteArray wrapped = awaitTask([&]() -> QCoro::Task<QByteArray> {
            co_return co_await wrapDk(kPassword, salt, dataKey, kFewIterations);
        }());
        QCOMPARE(wrapped.size(), 60);
        QCOMPARE(crypto::b64(wrapped).size(), 80);
        // The wrap is a sealed box under PBKDF2 of the password's UTF-8 with the data-key label.
        QCOMPARE(crypto::open(kekOf(kPassword, salt, kFewIterations), wrapped, "quenmar/v1/sync-dk"), dataKey);
        if (flipByte >= 0)
            wrapped[flipByte] = char(wrapped[flipByte] ^ 0x01);
        const QByteArray useSalt = otherSalt ? crypto::randomBytes(16) : salt;
        const auto opened = awaitTask([&]() -> QCoro::Task<std::optional<QByteArray>> {
            co_return co_await unwrapDk(password, useSalt, wrapped, kFewIterations);
        }());
        QCOMPARE(opened.has_value(), opens);
        if (opens)
            QCOMPARE(*opened, dataKey);
    }

    void deriveKekIsPbkdf2OfTheUtf8Password()
    {
        const QByteArray salt = crypto::randomBytes(16);
        const QByteArray kek = awaitTask(
            [&]() -> QCoro::Task<QByteArray> { co_return co_await deriveKek(kPassword, salt, kFewIterations); }());
        QCOMPARE(kek, kekOf(kPassword, salt, kFewIterations));
        QVERIFY(kek != kekOf(kPassword, salt, kFewIterations + 1));
    }

    void workerFailureReachesTheCaller()
    {
        QVERIFY_THROWS_EXCEPTION(crypto::CryptoError, awaitTask([]() -> QCoro::Task<QByteArray> {
                                     co_return co_await deriveKek(kPassword, "salt", 0);
                                 }()));
    }

    // The real iteration count: the unlock gives the key wrapped under a key-encryption key
    // derived here at 600,000 iterations, and the event loop keeps turning while it runs.
    void realUnlockRunsOffTheEventLoop()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        const QByteArray dataKey = crypto::randomBytes(32);
        service.record = recordFor(dataKey, kPassword, kKekIterations);
        SyncKeys keys(service, store);
        QCOMPARE(keys.iterations(), 600000);

        // Timer events handled while a worker of the pool is busy with the derivation.
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (QThreadPool::globalInstance()->activeThreadCount() > 0)
                ++ticks;
        });
        const bool unlocked = awaitTask([&]() -> QCoro::Task<bool> {
            ticker.start();
            const bool ok = co_await keys.unlock(kPassword);
            ticker.stop();
            co_return ok;
        }());
        QVERIFY(unlocked);
        QCOMPARE(storedKey(store), dataKey);
        // Had the derivation run on this thread, no timer event could have been handled while
        // it ran.
        QVERIFY2(ticks > 0, "the event loop stood still while the key was derived");
    }

    void setUpSendsTheWrappedKeyAndKeepsItHere()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        Counted counted;
        SyncKeys keys(service, store, counted.notices(), kFewIterations);
        const QByteArray dataKey = awaitTask(keys.setUp(kPassword));
        QCOMPARE(dataKey.size(), 32);
        QVERIFY(service.record.has_value());
        QCOMPARE(service.passwordsSent, QStringList{kPassword});
        QCOMPARE(crypto::fromB64(service.record->salt)->size(), 16);
        QCOMPARE(service.record->wrappedDk.size(), 80);
        QCOMPARE(storedKey(store), dataKey);
        QCOMPARE(store.contents().value(QStringLiteral("quenmar:dk")), crypto::b64(dataKey));
        QCOMPARE(counted.dataKey, 1);
        QVERIFY(counted.status >= 1);
        // Checked, then sent, then read back.
        QCOMPARE(service.calls, (QList<Call>{Call::syncKey, Call::putSyncKey, Call::syncKey}));

        // Another device unlocks the same key with the password.
        InMemoryKeyValueStore other;
        SyncKeys otherKeys(service, other, {}, kFewIterations);
        QVERIFY(awaitTask(otherKeys.unlock(kPassword)));
        QCOMPARE(storedKey(other), dataKey);
    }

    void setUpRefusesAnAccountWithAKey()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        Counted counted;
        service.record = recordFor(crypto::randomBytes(32), kPassword, kFewIterations);
        const SyncKeyRecord before = *service.record;
        SyncKeys keys(service, store, counted.notices(), kFewIterations);
        QVERIFY_THROWS_EXCEPTION(SyncKeyExistsException, awaitTask(keys.setUp(kPassword)));
        QCOMPARE(service.count(Call::putSyncKey), 0);
        QCOMPARE(*service.record, before);
        QVERIFY(store.contents().isEmpty());
        QCOMPARE(counted.status, 1);
        QCOMPARE(counted.dataKey, 0);
    }

    // Two devices set up at once: the record read back after the POST is the other device's.
    // This device keeps nothing and the status is asked again (it is locked now).
    void setUpThatLostTheRaceKeepsNothing_data()
    {
        QTest::addColumn<bool>("otherSaltOnly");
        QTest::newRow("other device's record") << false;
        QTest::newRow("same wrapped key, other salt") << true;
    }

    void setUpThatLostTheRaceKeepsNothing()
    {
        QFETCH(bool, otherSaltOnly);
        FakeSyncService service;
        InMemoryKeyValueStore store;
        Counted counted;
        const SyncKeyRecord winner = recordFor(crypto::randomBytes(32), QStringLiteral("pw"), kFewIterations);
        service.afterPut = [&](Call call) {
            if (call != Call::putSyncKey)
                return;
            if (otherSaltOnly)
                service.record->salt = winner.salt;
            else
                service.record = winner;
        };
        SyncKeys keys(service, store, counted.notices(), kFewIterations);
        QVERIFY_THROWS_EXCEPTION(SyncKeyExistsException, awaitTask(keys.setUp(kPassword)));
        QVERIFY(store.contents().isEmpty());
        QCOMPARE(counted.dataKey, 0);
        QCOMPARE(counted.status, 1);
        QCOMPARE(service.count(Call::putSyncKey), 1);
        QCOMPARE(service.count(Call::syncKey), 2);
    }

    void setUpFailingRequestKeepsNothing()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        service.failing.insert(Call::putSyncKey);
        SyncKeys keys(service, store, {}, kFewIterations);
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(keys.setUp(kPassword)));
        QVERIFY(store.contents().isEmpty());
    }

    void unlock_data()
    {
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("right password") << true << kPassword << true;
        QTest::newRow("wrong password") << true << QStringLiteral("wrong") << false;
        QTest::newRow("no record") << false << kPassword << false;
    }

    void unlock()
    {
        QFETCH(bool, hasRecord);
        QFETCH(QString, password);
        QFETCH(bool, unlocked);
        FakeSyncService service;
        InMemoryKeyValueStore store;
        Counted counted;
        const QByteArray dataKey = crypto::randomBytes(32);
        if (hasRecord)
            service.record = recordFor(dataKey, kPassword, kFewIterations);
        SyncKeys keys(service, store, counted.notices(), kFewIterations);
        QCOMPARE(awaitTask(keys.unlock(password)), unlocked);
        QCOMPARE(storedKey(store), unlocked ? std::optional<QByteArray>(dataKey) : std::nullopt);
        QCOMPARE(counted.dataKey, unlocked ? 1 : 0);
        QCOMPARE(service.count(Call::putSyncKey), 0);
    }

    // The unlock sheet's call: an account without a key gets one under the password it was
    // given; an account with one unlocks it; a password that fits neither is wrong.
    void unlockOrSetUp_data()
    {
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<int>("puts");
        QTest::newRow("record, right password") << true << kPassword << true << 0;
        QTest::newRow("record, wrong password") << true << QStringLiteral("wrong") << false << 0;
        QTest::newRow("no record, account password") << false << kPassword << true << 1;
        QTest::newRow("no record, refused password") << false << QStringLiteral("wrong") << false << 1;
    }

    void unlockOrSetUp()
    {
        QFETCH(bool, hasRecord);
        QFETCH(QString, password);
        QFETCH(bool, unlocked);
        QFETCH(int, puts);
        FakeSyncService service;
        service.accountPassword = kPassword;
        InMemoryKeyValueStore store;
        const QByteArray dataKey = crypto::randomBytes(32);
        if (hasRecord)
            service.record = recordFor(dataKey, kPassword, kFewIterations);
        SyncKeys keys(service, store, {}, kFewIterations);
        QCOMPARE(awaitTask(keys.unlockOrSetUp(password)), unlocked);
        QCOMPARE(service.count(Call::putSyncKey), puts);
        const std::optional<QByteArray> kept = storedKey(store);
        QCOMPARE(kept.has_value(), unlocked);
        if (hasRecord && unlocked)
            QCOMPARE(*kept, dataKey);
        if (!hasRecord && unlocked) {
            // The new record opens with the password on another device, to the same key.
            InMemoryKeyValueStore otherStore;
            SyncKeys otherKeys(service, otherStore, {}, kFewIterations);
            QVERIFY(awaitTask(otherKeys.unlock(kPassword)));
            QCOMPARE(storedKey(otherStore), kept);
        }
        if (!unlocked && !hasRecord)
            QVERIFY(!service.record);
    }

    // Another device set the key up between the look and the setup: its key is unlocked.
    void unlockOrSetUpThatLostTheRaceUnlocksTheWinner()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        const QByteArray winnersKey = crypto::randomBytes(32);
        service.afterPut = [&](Call call) {
            if (call == Call::putSyncKey)
                service.record = recordFor(winnersKey, kPassword, kFewIterations);
        };
        SyncKeys keys(service, store, {}, kFewIterations);
        QVERIFY(awaitTask(keys.unlockOrSetUp(kPassword)));
        QCOMPARE(storedKey(store), std::optional<QByteArray>(winnersKey));
    }

    void unlockOfADamagedRecordFails()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        service.record = SyncKeyRecord{QStringLiteral("not*base64"), QStringLiteral("AAAA")};
        SyncKeys keys(service, store, {}, kFewIterations);
        QVERIFY_THROWS_EXCEPTION(SyncFormatError, awaitTask(keys.unlock(kPassword)));
        QVERIFY(store.contents().isEmpty());
    }

    void rewrapWithoutRecordDoesNothing()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        SyncKeys keys(service, store, {}, kFewIterations);
        awaitTask(keys.rewrap(kPassword, QStringLiteral("new")));
        QCOMPARE(service.calls, QList<Call>{Call::syncKey});
    }

    void rewrapWithWrongOldPasswordKeepsTheOldWrapping()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        service.record = recordFor(crypto::randomBytes(32), kPassword, kFewIterations);
        const SyncKeyRecord before = *service.record;
        SyncKeys keys(service, store, {}, kFewIterations);
        QVERIFY_THROWS_EXCEPTION(WorkspaceRewrapException,
                                 awaitTask(keys.rewrap(QStringLiteral("not it"), QStringLiteral("new"))));
        QCOMPARE(*service.record, before);
        QCOMPARE(service.count(Call::putSyncKey), 0);
    }

    void rewrapMovesTheSameKeyToTheNewPassword()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        const QByteArray dataKey = crypto::randomBytes(32);
        service.record = recordFor(dataKey, kPassword, kFewIterations);
        const SyncKeyRecord before = *service.record;
        awaitTask(store.write(QStringLiteral("quenmar:dk"), crypto::b64(dataKey)));
        SyncKeys keys(service, store, {}, kFewIterations);
        const QString newPassword = QStringLiteral("new password");
        awaitTask(keys.rewrap(kPassword, newPassword));
        QCOMPARE(service.passwordsSent, QStringList{newPassword});
        QVERIFY(service.record->salt != before.salt);
        QCOMPARE(service.record->wrappedDk.size(), 80);
        QCOMPARE(storedKey(store), dataKey);

        InMemoryKeyValueStore fresh;
        SyncKeys freshKeys(service, fresh, {}, kFewIterations);
        QVERIFY(!awaitTask(freshKeys.unlock(kPassword)));
        QVERIFY(fresh.contents().isEmpty());
        QVERIFY(awaitTask(freshKeys.unlock(newPassword)));
        QCOMPARE(storedKey(fresh), dataKey);
    }

    void forgetLocalKeyRemovesTheCopy()
    {
        FakeSyncService service;
        InMemoryKeyValueStore store;
        Counted counted;
        awaitTask(store.write(QStringLiteral("quenmar:dk"), crypto::b64(crypto::randomBytes(32))));
        SyncKeys keys(service, store, counted.notices(), kFewIterations);
        awaitTask(keys.forgetLocalKey());
        QVERIFY(!storedKey(store));
        QCOMPARE(counted.dataKey, 1);
    }

    void localCopy_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("usable");
        const QByteArray key(32, '\x2a');
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("base64 of 32 bytes") << std::optional<QString>(crypto::b64(key)) << true;
        QTest::newRow("not base64") << std::optional<QString>(QStringLiteral("%%%")) << false;
        QTest::newRow("16 bytes") << std::optional<QString>(crypto::b64(key.left(16))) << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
    }

    void localCopy()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, usable);
        InMemoryKeyValueStore store;
        if (stored)
            awaitTask(store.write(QStringLiteral("quenmar:dk"), *stored));
        const auto key = storedKey(store);
        QCOMPARE(key.has_value(), usable);
        if (usable)
            QCOMPARE(*key, QByteArray(32, '\x2a'));
    }

    void status_data()
    {
        QTest::addColumn<bool>("localKey");
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<SyncStatus>("status");
        QTest::addColumn<int>("requests");
        QTest::newRow("local key, no record") << true << false << SyncStatus::ready << 0;
        QTest::newRow("local key, record") << true << true << SyncStatus::ready << 0;
        QTest::newRow("no local key, record") << false << true << SyncStatus::locked << 1;
        QTest::newRow("no local key, no record") << false << false << SyncStatus::none << 1;
    }

    void status()
    {
        QFETCH(bool, localKey);
        QFETCH(bool, hasRecord);
        QFETCH(SyncStatus, status);
        QFETCH(int, requests);
        FakeSyncService service;
        if (hasRecord)
            service.record = recordFor(crypto::randomBytes(32), kPassword, kFewIterations);
        const std::optional<QByteArray> key =
            localKey ? std::optional<QByteArray>(crypto::randomBytes(32)) : std::nullopt;
        QCOMPARE(awaitTask(syncStatus(key, service)), status);
        QCOMPARE(service.calls.size(), requests);
    }

    void statusRequestFailurePropagates()
    {
        FakeSyncService service;
        service.failing.insert(Call::syncKey);
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(syncStatus(std::nullopt, service)));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSyncKey)
#include "tst_sync_key.moc"
