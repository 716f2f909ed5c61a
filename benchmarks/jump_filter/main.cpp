// The "Go to" sheet's filter per keystroke over 2,000 sessions on 8 machines (plus the
// machines), as a user types "fix flaky" one key at a time.
//
// For each prefix: the sheet's search (prepared once per fleet change, the first 30 matches, as
// the sheet lists them), jumpFilter (the first 30, lower-casing every target per keystroke),
// the full filter (every match), and the baseline, a plain case-insensitive substring scan of the titles
// that builds no list, each in microseconds per keystroke, with the ratio of the first two to
// the baseline measured in the same run. Building the targets from the fleet once (when the
// fleet changes, not per keystroke) is printed last for scale.

#include "ui/logic/jump_targets.h"

#include "common/nanos_per_call.h"

#include <cstdio>

using namespace quenmar;

namespace {

volatile std::size_t g_sink = 0;

FleetState fleetOf(int sessions, int machines)
{
    static const char *const words[] = {"fix",   "flaky", "upload", "test", "refactor", "relay",
                                        "build", "docs",  "deploy", "web",  "api",      "sync"};
    FleetState fleet;
    QList<Machine> listed;
    for (int m = 0; m < machines; ++m)
        listed.append(Machine{QStringLiteral("m%1").arg(m), QStringLiteral("Machine %1").arg(m), 0, std::nullopt});
    fleet.machines = fetchedMachines(listed);
    for (int i = 0; i < sessions; ++i) {
        const QString machine = QStringLiteral("m%1").arg(i % machines);
        const QString name = QStringLiteral("%1 %2 %3").arg(words[i % 12], words[(i / 12) % 12]).arg(i);
        const auto status =
            i % 17 == 0 ? SessionStatus::waiting : (i % 5 == 0 ? SessionStatus::done : SessionStatus::running);
        fleet.sessions[machine].put(
            std::make_shared<const SessionView>(QStringLiteral("s-%1").arg(i, 6, 10, QLatin1Char('0')),
                                                QStringLiteral("claude"), name, i, status, QStringLiteral("claude")));
    }
    return fleet;
}

} // namespace

int main()
{
    const FleetState fleet = fleetOf(2000, 8);
    const QList<JumpTarget> targets = jumpTargets(fleet);
    std::printf("%lld targets\n", static_cast<long long>(targets.size()));
    const JumpSearch search(targets);
    std::printf("%-12s %8s %10s %10s %10s %10s %11s %11s %10s\n", "query", "matches", "sheet us", "first30 us",
                "full us", "scan us", "sheet/scan", "first30/scan", "full/scan");
    const QString typed = QStringLiteral("fix flaky");
    for (int n = 1; n <= typed.size(); ++n) {
        const QString query = typed.left(n);
        const double sheet = bench::nanosPerCall([&] { g_sink = g_sink + search.filter(query, kJumpShown).size(); });
        const double first =
            bench::nanosPerCall([&] { g_sink = g_sink + jumpFilter(targets, query, kJumpShown).size(); });
        const double full = bench::nanosPerCall([&] { g_sink = g_sink + jumpFilter(targets, query).size(); });
        // Baseline: does each title hold the typed text, ignoring case.
        const double scan = bench::nanosPerCall([&] {
            std::size_t hits = 0;
            for (const JumpTarget &t : targets)
                hits += t.title.contains(query, Qt::CaseInsensitive) ? 1 : 0;
            g_sink = g_sink + hits;
        });
        std::printf("%-12s %8lld %10.1f %10.1f %10.1f %10.1f %11.2f %11.2f %10.2f\n",
                    qPrintable(QLatin1Char('"') + query + QLatin1Char('"')),
                    static_cast<long long>(jumpFilter(targets, query).size()), sheet / 1000, first / 1000, full / 1000,
                    scan / 1000, sheet / scan, first / scan, full / scan);
    }
    const double build = bench::nanosPerCall([&] { g_sink = g_sink + jumpTargets(fleet).size(); });
    const double prepare = bench::nanosPerCall([&] { g_sink = g_sink + JumpSearch(targets).targets().size(); });
    std::printf("per fleet change: jumpTargets %.1f us, preparing the search %.1f us\n", build / 1000, prepare / 1000);
    return 0;
}
