// Trust-on-first-use pinning of daemon keys.

#include "common/test_main.h"
#include "core/crypto/primitives.h"
#include "core/crypto/tofu.h"

#include "support/await_task.h"
#include "support/slow_store.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::crypto;
using quenmar::testing::awaitTask;

namespace {

enum class Outcome { pinned, match, mitm };

QCoro::Task<Outcome> attempt(TofuStore &tofu, QString machine, QString fingerprint)
{
    try {
        const PinResult r = co_await tofu.verifyOrPin(machine, fingerprint);
        co_return r == PinResult::pinned ? Outcome::pinned : Outcome::match;
    } catch (const MitmError &) {
        co_return Outcome::mitm;
    }
}

} // namespace

class TestTofu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pinMatchRefuse()
    {
        InMemoryKeyValueStore store;
        TofuStore tofu(store);
        const QString first = fingerprint(randomBytes(32));
        const QString other = fingerprint(randomBytes(32));

        QCOMPARE(awaitTask(tofu.verifyOrPin("m1", first)), PinResult::pinned);
        QCOMPARE(store.contents().value("tofu:m1"), first);
        QCOMPARE(awaitTask(tofu.verifyOrPin("m1", first)), PinResult::match);
        try {
            awaitTask(tofu.verifyOrPin("m1", other));
            QFAIL("a changed key was accepted");
        } catch (const MitmError &e) {
            QCOMPARE(e.machine(), QStringLiteral("m1"));
            QCOMPARE(e.toString(), QStringLiteral("MitmError(machine=m1: fingerprint changed)"));
            QCOMPARE(QString::fromUtf8(e.what()), e.toString());
            QCOMPARE(e.typeName(), QStringLiteral("MitmError"));
        }
        QCOMPARE(store.contents().value("tofu:m1"), first);
        // Still refused, and the original still matches.
        QCOMPARE(awaitTask(attempt(tofu, "m1", other)), Outcome::mitm);
        QCOMPARE(awaitTask(tofu.verifyOrPin("m1", first)), PinResult::match);
        // Another machine has its own pin.
        QCOMPARE(awaitTask(tofu.verifyOrPin("m2", other)), PinResult::pinned);
        QCOMPARE(store.contents().size(), 2);
    }

    void comparisonIsExact()
    {
        InMemoryKeyValueStore store;
        TofuStore tofu(store);
        const QString fp = fingerprint(randomBytes(32));
        awaitTask(tofu.verifyOrPin("m", fp));
        QCOMPARE(awaitTask(attempt(tofu, "m", fp.toLower())), fp == fp.toLower() ? Outcome::match : Outcome::mitm);
        QCOMPARE(awaitTask(attempt(tofu, "m", fp + " ")), Outcome::mitm);
        QCOMPARE(store.contents().value("tofu:m"), fp);
    }

    // Two first contacts overlap, across two pin stores over one key-value store (an old
    // connection and its replacement): exactly one key is pinned.
    void overlappingFirstContacts_data()
    {
        QTest::addColumn<bool>("sameKey");
        QTest::addColumn<bool>("twoStores");
        QTest::newRow("different keys, one pin store") << false << false;
        QTest::newRow("different keys, two pin stores") << false << true;
        QTest::newRow("same key") << true << false;
    }

    void overlappingFirstContacts()
    {
        QFETCH(bool, sameKey);
        QFETCH(bool, twoStores);
        testing::SlowStore store;
        TofuStore a(store);
        TofuStore b(store);
        const QString fa = fingerprint(randomBytes(32));
        const QString fb = sameKey ? fa : fingerprint(randomBytes(32));
        auto first = attempt(a, "m", fa);
        auto second = attempt(twoStores ? b : a, "m", fb);
        QVERIFY(!first.isReady() && !second.isReady()); // both are in flight
        const Outcome ra = awaitTask(std::move(first));
        const Outcome rb = awaitTask(std::move(second));
        QCOMPARE(ra, Outcome::pinned);
        QCOMPARE(rb, sameKey ? Outcome::match : Outcome::mitm);
        QCOMPARE(store.writes(), 1);
        QCOMPARE(store.inner().contents().value("tofu:m"), fa);
    }

    void otherMachinesDoNotWait()
    {
        testing::SlowStore store;
        TofuStore tofu(store);
        auto first = attempt(tofu, "m1", "SHA256:a");
        auto second = attempt(tofu, "m2", "SHA256:b");
        QCOMPARE(awaitTask(std::move(second)), Outcome::pinned);
        QCOMPARE(awaitTask(std::move(first)), Outcome::pinned);
    }

    void storeFailurePropagates()
    {
        InMemoryKeyValueStore store;
        TofuStore tofu(store);
        store.setFailing(true);
        QVERIFY_THROWS_EXCEPTION(StoreError, awaitTask(tofu.verifyOrPin("m", "SHA256:x")));
        store.setFailing(false);
        // The failed call left nothing behind and released the machine.
        QVERIFY(store.contents().isEmpty());
        QCOMPARE(awaitTask(tofu.verifyOrPin("m", "SHA256:x")), PinResult::pinned);
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestTofu)
#include "tst_tofu.moc"
