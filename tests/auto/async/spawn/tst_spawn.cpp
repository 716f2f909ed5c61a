// Fire-and-forget: a task nobody awaits runs to its end and reports its failure.

#include "common/test_main.h"
#include "core/async/completer.h"
#include "core/async/spawn.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <memory>
#include <stdexcept>

using quenmar::async::Completer;
using quenmar::async::ignoreError;
using quenmar::async::spawn;

namespace {

struct Record
{
    QStringList steps;
    QStringList errors;
};

// Waits for `gate` when one is given, then succeeds or throws `failure`.
QCoro::Task<int> work(std::shared_ptr<Record> record, std::optional<Completer<>> gate, QString failure)
{
    record->steps << QStringLiteral("started");
    if (gate)
        co_await gate->future();
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    record->steps << QStringLiteral("ended");
    co_return 42;
}

QCoro::Task<void> workVoid(std::shared_ptr<Record> record, std::optional<Completer<>> gate, QString failure)
{
    co_await work(std::move(record), std::move(gate), std::move(failure));
}

quenmar::async::ErrorHandler recordError(const std::shared_ptr<Record> &record)
{
    return [record](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            record->errors << QString::fromUtf8(e.what());
        }
    };
}

} // namespace

class TestSpawn final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The task runs on after the caller moved on; its one failure, and only a failure, reaches
    // the handler, whether it fails at once or after a wait, with a value or without.
    void runsToItsEndAndReportsItsFailure_data()
    {
        QTest::addColumn<bool>("waits");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("steps");
        const QStringList ended{QStringLiteral("started"), QStringLiteral("ended")};
        const QStringList started{QStringLiteral("started")};
        QTest::newRow("succeeds at once") << false << true << "" << ended;
        QTest::newRow("succeeds after a wait") << true << true << "" << ended;
        QTest::newRow("fails at once") << false << true << "refused" << started;
        QTest::newRow("fails after a wait") << true << true << "refused" << started;
        QTest::newRow("no value, fails after a wait") << true << false << "refused" << started;
        QTest::newRow("no value, succeeds after a wait") << true << false << "" << ended;
    }
    void runsToItsEndAndReportsItsFailure()
    {
        QFETCH(bool, waits);
        QFETCH(bool, hasValue);
        QFETCH(QString, failure);
        QFETCH(QStringList, steps);
        auto record = std::make_shared<Record>();
        Completer<> gate;
        const std::optional<Completer<>> maybeGate = waits ? std::optional(gate) : std::nullopt;
        if (hasValue)
            spawn(work(record, maybeGate, failure), recordError(record));
        else
            spawn(workVoid(record, maybeGate, failure), recordError(record));
        if (waits) {
            QCOMPARE(record->steps, QStringList({QStringLiteral("started")}));
            QVERIFY(record->errors.isEmpty());
            gate.complete();
            QVERIFY(QTest::qWaitFor([&] { return record->steps.size() + record->errors.size() == 2; }));
        }
        QCOMPARE(record->steps, steps);
        QCOMPARE(record->errors, failure.isEmpty() ? QStringList() : QStringList({failure}));
    }

    // A failure nobody needs to hear of is dropped, and a handler that throws does not escape.
    void droppedFailures()
    {
        auto record = std::make_shared<Record>();
        spawn(work(record, std::nullopt, QStringLiteral("ignored")), ignoreError);
        spawn(work(record, std::nullopt, QStringLiteral("thrown on")),
              [](std::exception_ptr error) { std::rethrow_exception(error); });
        QCOMPARE(record->steps, QStringList({QStringLiteral("started"), QStringLiteral("started")}));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestSpawn)
#include "tst_spawn.moc"
