// The in-memory store other unit tests stand on must keep the same contract as the secure
// store: absent is not empty, writes replace, removing an absent key succeeds, and a failing
// store raises StoreError without touching what it holds.

#include "common/test_main.h"
#include "core/storage/key_value_store.h"

#include <QTest>

using quenmar::InMemoryKeyValueStore;
using quenmar::StoreError;

namespace {

struct Outcome
{
    bool failed = false;
    std::optional<QString> value;
};

QCoro::Task<Outcome> settle(QCoro::Task<std::optional<QString>> task)
{
    Outcome o;
    try {
        o.value = co_await task;
    } catch (const StoreError &) {
        o.failed = true;
    }
    co_return o;
}

QCoro::Task<Outcome> settle(QCoro::Task<void> task)
{
    Outcome o;
    try {
        co_await task;
    } catch (const StoreError &) {
        o.failed = true;
    }
    co_return o;
}

template<typename T>
Outcome run(QCoro::Task<T> task)
{
    return QCoro::waitFor(settle(std::move(task)));
}

} // namespace

class TestKeyValueStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contract();
    void failingStoreRaises_data();
    void failingStoreRaises();
};

void TestKeyValueStore::contract()
{
    InMemoryKeyValueStore store;
    const QString key = QStringLiteral("push:enabled");

    Outcome o = run(store.read(key));
    QVERIFY(!o.failed);
    QVERIFY(!o.value.has_value());

    QVERIFY(!run(store.write(key, QString())).failed);
    o = run(store.read(key));
    QVERIFY(o.value.has_value());
    QVERIFY(o.value->isEmpty());

    QVERIFY(!run(store.write(key, QStringLiteral("0"))).failed);
    QCOMPARE(run(store.read(key)).value, std::optional<QString>(QStringLiteral("0")));

    QVERIFY(!run(store.remove(key)).failed);
    QVERIFY(!run(store.read(key)).value.has_value());
    QVERIFY(!run(store.remove(key)).failed);

    QVERIFY(!run(store.write(QStringLiteral("a:1"), QStringLiteral("x"))).failed);
    QVERIFY(!run(store.write(QStringLiteral("b:2"), QStringLiteral("y"))).failed);
    QVERIFY(!run(store.deleteAll()).failed);
    QVERIFY(store.contents().isEmpty());
}

void TestKeyValueStore::failingStoreRaises_data()
{
    QTest::addColumn<QString>("operation");
    for (const char *op : {"read", "write", "remove", "deleteAll"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void TestKeyValueStore::failingStoreRaises()
{
    QFETCH(QString, operation);
    InMemoryKeyValueStore store;
    const QString key = QStringLiteral("session:token");
    QVERIFY(!run(store.write(key, QStringLiteral("kept"))).failed);

    store.setFailing(true);
    Outcome o;
    if (operation == QLatin1String("read"))
        o = run(store.read(key));
    else if (operation == QLatin1String("write"))
        o = run(store.write(key, QStringLiteral("changed")));
    else if (operation == QLatin1String("remove"))
        o = run(store.remove(key));
    else
        o = run(store.deleteAll());
    QVERIFY(o.failed);
    QVERIFY(!o.value.has_value());

    store.setFailing(false);
    QCOMPARE(run(store.read(key)).value, std::optional<QString>(QStringLiteral("kept")));
}

QUENMAR_TEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_key_value_store.moc"
