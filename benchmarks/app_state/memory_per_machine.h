#pragma once

#include <QList>

namespace quenmar::bench {

// Prints the heap taken per connected machine: its connection and session-map members in the
// state container, an engine on a fake relay, and a session map of `sessions` sessions; for
// each fleet size.
void printMemoryPerMachine(const QList<int> &fleetSizes, int sessions);

} // namespace quenmar::bench
