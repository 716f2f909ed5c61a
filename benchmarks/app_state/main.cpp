// What one session-map update costs when it fans out through the state container, against a
// plain Qt signal fanned out to the same slots doing the same work, measured in the same run;
// then the heap a connected machine takes (memory_per_machine.cpp).
//
// Per machine: a session map (20 sessions) from a fake engine; three view-model watchers of
// it; a derived count of its waiting sessions; and one aggregate over every machine's map.
// One update is one new map for one machine, until every watcher ran: for the container that
// includes the end-of-turn flush in which the count and the aggregate are recomputed.

#include "core/state/container.h"

#include "common/nanos_per_call.h"
#include "memory_per_machine.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quenmar::state;
using quenmar::bench::nanosPerCall;

namespace {

// A stand-in for a session's view: enough fields to make equality and the work real.
struct FakeSession
{
    QString id;
    QString name;
    int status = 0; // 0 running, 1 waiting, 2 done
    qint64 seq = 0;
    friend bool operator==(const FakeSession &, const FakeSession &) = default;
};
using SessionMap = QHash<QString, FakeSession>;

volatile qint64 g_sink = 0;
QStringList g_machines;
QHash<QString, StreamRef<SessionMap>> g_feeds;

int countWaiting(const SessionMap &map)
{
    int n = 0;
    for (const FakeSession &s : map)
        n += s.status == 1;
    return n;
}

// The work of one view model on a new map: what a list header or a badge would derive.
void viewModelWork(const SessionMap &map)
{
    qint64 newest = 0;
    int waiting = 0;
    for (const FakeSession &s : map) {
        newest = std::max(newest, s.seq);
        waiting += s.status == 1;
    }
    g_sink = g_sink + newest + waiting;
}

constexpr Options autoRelease{.release = Release::WhenUnwatched};

const auto sessionsProvider = StreamFamily<SessionMap, QString>(
    "sessionsProvider", autoRelease,
    [](StreamRef<SessionMap> &ref, const QString &machine) { g_feeds.insert(machine, ref); });
const auto waitingCountProvider =
    ProviderFamily<int, QString>("waitingCountProvider", autoRelease, [](Ref &ref, const QString &machine) {
        const auto sessions = ref.watch(sessionsProvider(machine));
        return sessions.hasValue() ? countWaiting(*sessions.value()) : 0;
    });
const auto fleetWaitingProvider = Provider<int>("fleetWaitingProvider", autoRelease, [](Ref &ref) {
    int total = 0;
    for (const QString &machine : g_machines) {
        const auto sessions = ref.watch(sessionsProvider(machine));
        if (sessions.hasValue())
            total += countWaiting(*sessions.value());
    }
    return total;
});

// The signal a session engine emits for each new map.
class FakeEngine final : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void sessionsChanged(const SessionMap &map);
};

// Two maps per machine that differ in one session's status, so that every update changes
// the counts as well.
std::vector<std::array<SessionMap, 2>> makeMaps(int machines, int sessions)
{
    std::vector<std::array<SessionMap, 2>> out(static_cast<std::size_t>(machines));
    for (int m = 0; m < machines; ++m) {
        for (int s = 0; s < sessions; ++s) {
            FakeSession session{QStringLiteral("s-%1").arg(s), QStringLiteral("shell %1").arg(s), s % 3, s};
            out[std::size_t(m)][0].insert(session.id, session);
            session.status = s == 0 ? 1 : session.status;
            out[std::size_t(m)][1].insert(session.id, session);
        }
    }
    return out;
}

double throughContainer(int machines, const std::vector<std::array<SessionMap, 2>> &maps)
{
    g_feeds.clear();
    Container container;
    Subscriptions watchers;
    for (const QString &machine : g_machines) {
        for (int vm = 0; vm < 3; ++vm)
            watchers += container.listen(sessionsProvider(machine), [](const AsyncValue<SessionMap> &v) {
                if (v.hasValue())
                    viewModelWork(*v.value());
            });
        watchers += container.listen(waitingCountProvider(machine), [](int n) { g_sink = g_sink + n; });
    }
    watchers += container.listen(fleetWaitingProvider, [](int n) { g_sink = g_sink + n; });
    for (int m = 0; m < machines; ++m)
        g_feeds[g_machines[m]].add(maps[std::size_t(m)][0]);
    QCoreApplication::sendPostedEvents();

    return nanosPerCall([&](long i) {
        const int m = int(i % machines);
        g_feeds[g_machines[m]].add(maps[std::size_t(m)][std::size_t((i / machines + 1) % 2)]);
        QCoreApplication::sendPostedEvents(); // the end of the turn: the batched recomputes
    });
}

double throughSignal(int machines, const std::vector<std::array<SessionMap, 2>> &maps)
{
    std::vector<std::unique_ptr<FakeEngine>> engines;
    QHash<QString, SessionMap> latest;
    QHash<QString, int> counts;
    int fleetWaiting = 0;
    for (const QString &machine : g_machines) {
        auto engine = std::make_unique<FakeEngine>();
        for (int vm = 0; vm < 3; ++vm)
            QObject::connect(engine.get(), &FakeEngine::sessionsChanged,
                             [](const SessionMap &map) { viewModelWork(map); });
        QObject::connect(engine.get(), &FakeEngine::sessionsChanged, [&counts, machine](const SessionMap &map) {
            counts[machine] = countWaiting(map);
            g_sink = g_sink + counts[machine];
        });
        QObject::connect(engine.get(), &FakeEngine::sessionsChanged, [&, machine](const SessionMap &map) {
            latest[machine] = map;
            int total = 0;
            for (const QString &m : g_machines)
                total += countWaiting(latest.value(m));
            fleetWaiting = total;
            g_sink = g_sink + fleetWaiting;
        });
        engines.push_back(std::move(engine));
    }
    for (int m = 0; m < machines; ++m)
        Q_EMIT engines[std::size_t(m)]->sessionsChanged(maps[std::size_t(m)][0]);

    return nanosPerCall([&](long i) {
        const int m = int(i % machines);
        Q_EMIT engines[std::size_t(m)]->sessionsChanged(maps[std::size_t(m)][std::size_t((i / machines + 1) % 2)]);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int sessions = 20;
    std::printf("%-10s %-10s %16s %16s %8s\n", "machines", "sessions", "container ns", "signal ns", "ratio");
    // The fleet sizes to run; arguments pick others (say, one size under a profiler).
    QList<int> sizes{1, 10, 50};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes << QString::fromLocal8Bit(argv[i]).toInt();
    }
    for (int machines : sizes) {
        g_machines.clear();
        for (int m = 0; m < machines; ++m)
            g_machines << QStringLiteral("machine-%1").arg(m);
        const auto maps = makeMaps(machines, sessions);
        const double viaSignal = throughSignal(machines, maps);
        const double viaContainer = throughContainer(machines, maps);
        std::printf("%-10d %-10d %16.0f %16.0f %8.2f\n", machines, sessions, viaContainer, viaSignal,
                    viaContainer / viaSignal);
    }
    quenmar::bench::printMemoryPerMachine(sizes, sessions);
    return 0;
}

#include "main.moc"
