// A machine's ports as the ports-and-previews sheet sees them: an empty list before the engine
// is there, the engine's list and its reports, a fresh start with each new engine, and a failed
// attempt as the error.

#include "common/test_main.h"
#include "core/appstate/ports_providers.h"

#include "support/fake_machine.h"

#include <QTest>

using namespace quenmar;
using namespace quenmar::appstate;
namespace qt = quenmar::testing;

namespace {

QString describe(const state::AsyncValue<QList<PortInfo>> &v)
{
    if (v.hasError()) {
        try {
            std::rethrow_exception(v.error());
        } catch (const std::exception &e) {
            return QStringLiteral("error ") + QString::fromUtf8(e.what());
        }
    }
    if (v.isLoading())
        return QStringLiteral("loading");
    QStringList ports;
    for (const PortInfo &p : *v.value())
        ports << QStringLiteral("%1 %2").arg(p.port).arg(p.proc);
    return QStringLiteral("[") + ports.join(QStringLiteral(", ")) + u']';
}

QJsonObject portsMessage(int port)
{
    return {{"t", "ports"}, {"ports", QJsonArray{QJsonObject{{"port", port}, {"proc", "node"}}}}};
}

} // namespace

class TestMachinePorts final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheEngines()
    {
        ManualClock clock;
        auto connector = std::make_shared<qt::FakeConnector>([](const QString &) {});
        connector->ticketPlan << qt::FakeConnector::Step::hold << qt::FakeConnector::Step::fail;
        state::Container container(
            {clockProvider.overrideWithValue(&clock), jitterProvider.overrideWithValue([] { return 0.5; }),
             machineConnectorProvider.overrideWithValue(connector),
             secureStoreProvider.overrideWithValue(std::make_shared<InMemoryKeyValueStore>()),
             appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr))});
        QStringList seen;
        auto watching = container.listen(
            machinePortsProvider(QStringLiteral("m-1")), [&](const auto &v) { seen << describe(v); },
            state::Fire::Immediately);
        qt::drainEvents();
        // Not connected yet: an empty list, not loading.
        QCOMPARE(seen, QStringList{"[]"});

        connector->release();
        qt::drainEvents();
        QCOMPARE(container.read(machinePortsProvider(QStringLiteral("m-1"))).isData(), true);
        connector->link(1).sendControl(portsMessage(8080));
        qt::drainEvents();
        QCOMPARE(seen, (QStringList{"[]", "[8080 node]"}));

        // The link goes: the stream starts over with the next engine future. The next attempt
        // fails: the error shows.
        connector->link(1).lose();
        qt::drainEvents();
        clock.advance(std::chrono::milliseconds(500));
        qt::drainEvents();
        QCOMPARE(seen, (QStringList{"[]", "[8080 node]", "[]", "error ApiError(500: boom)"}));

        // The one after it connects; its own list comes first.
        clock.advance(std::chrono::milliseconds(1000));
        qt::drainEvents();
        connector->link(2).sendControl(portsMessage(3000));
        qt::drainEvents();
        QCOMPARE(seen.mid(4), (QStringList{"[]", "[3000 node]"}));

        // Released with the sheet; the engine's reports reach nobody.
        watching.cancel();
        qt::endTurn();
        QVERIFY(!container.contains(machinePortsProvider(QStringLiteral("m-1"))));
    }
};

QUENMAR_TEST_GUILESS_MAIN(TestMachinePorts)
#include "tst_machine_ports.moc"
