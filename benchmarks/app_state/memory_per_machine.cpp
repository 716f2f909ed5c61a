// Heap per connected machine, from mallinfo2: what the state container holds for a machine
// that a view watches (its connection and its session map), with the machine's engine on a
// scripted relay (the connection tests' fake) whose daemon lists the sessions. The shared
// members (store, mute list, lifecycle, sink, clock) are built first and not counted. The
// baseline is the same engine on the same relay with its map, held without the container.

#include "memory_per_machine.h"

#include "core/appstate/machine_connection.h"
#include "core/appstate/session_providers.h"

#include "support/fake_machine.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <cstdio>
#include <malloc.h>
#include <vector>

namespace quenmar::bench {

namespace {

using namespace quenmar::appstate;

// The daemon's list: shells and agents, some of them waiting.
QJsonObject sessionList(int sessions)
{
    QJsonArray list;
    for (int s = 0; s < sessions; ++s)
        list.append(QJsonObject{{"id", QStringLiteral("s-%1").arg(s, 6, 10, QChar(u'0'))},
                                {"cmd", s % 2 ? "claude" : ""},
                                {"name", QStringLiteral("session %1").arg(s)},
                                {"status", s % 5 ? "running" : "waiting"}});
    return QJsonObject{{"t", "sessions"}, {"sessions", list}};
}

size_t heapInUse()
{
    testing::drainEvents(16);
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Bytes per engine held bare: relay, engine and session map, nothing else.
double bareEnginePerMachine(int machines, const QJsonObject &list)
{
    testing::FakeConnector connector([](const QString &) {});
    const crypto::Device device = QCoro::waitFor(connector.loadDevice());
    std::vector<EnginePtr> engines;
    const size_t before = heapInUse();
    for (int m = 0; m < machines; ++m) {
        const QString id = QStringLiteral("machine-%1").arg(m);
        engines.push_back(connector.makeEngine(connector.openRelay(id, QString()), id, device));
        QCoro::waitFor(engines.back()->list());
        connector.link(m + 1).sendControl(list);
    }
    const size_t after = heapInUse();
    for (const EnginePtr &engine : engines)
        engine->dispose();
    return double(after - before) / machines;
}

} // namespace

void printMemoryPerMachine(const QList<int> &fleetSizes, int sessions)
{
    const QJsonObject list = sessionList(sessions);
    std::printf("\n%-10s %-10s %20s %20s %8s\n", "machines", "sessions", "bytes per machine", "bare engine bytes",
                "ratio");
    for (const int machines : fleetSizes) {
        auto connector = std::make_shared<testing::FakeConnector>([](const QString &) {});
        state::Container container(
            {machineConnectorProvider.overrideWithValue(connector),
             secureStoreProvider.overrideWithValue(std::make_shared<InMemoryKeyValueStore>()),
             appLifecycleProvider.overrideWithValue(std::make_shared<AppLifecycle>(nullptr, nullptr)),
             apiBaseUrlProvider.overrideWithValue(QStringLiteral("http://127.0.0.1:9"))});
        // The shared members, built by one machine that is then released.
        {
            auto warm = container.listen(sessionsProvider(QStringLiteral("warm-up")), [](const auto &) {});
            testing::drainEvents(16);
            connector->link(1).sendControl(list);
            testing::drainEvents(16);
        }
        testing::drainEvents(16);
        const int firstLink = connector->linkCount() + 1;
        const size_t before = heapInUse();
        std::vector<state::Subscription> watches;
        QSet<QString> connected;
        for (int m = 0; m < machines; ++m) {
            const QString id = QStringLiteral("machine-%1").arg(m);
            watches.push_back(container.listen(terminalSessionProvider(id), [](const auto &) {}));
            watches.push_back(
                container.listen(sessionsProvider(id), [&connected, id](const state::AsyncValue<SessionMap> &v) {
                    if (v.isData() && v.value()->size() > 0)
                        connected.insert(id);
                }));
        }
        testing::drainEvents(16);
        for (int link = firstLink; link <= connector->linkCount(); ++link)
            connector->link(link).sendControl(list);
        const size_t after = heapInUse();
        if (connected.size() != machines) {
            std::printf("%-10d %-10d %20s\n", machines, sessions, "(not every machine connected)");
            continue;
        }
        const double perMachine = double(after - before) / machines;
        watches.clear();
        testing::drainEvents(16);
        const double bare = bareEnginePerMachine(machines, list);
        std::printf("%-10d %-10d %20.0f %20.0f %8.2f\n", machines, sessions, perMachine, bare, perMachine / bare);
    }
}

} // namespace quenmar::bench
