#pragma once

// Waiting for something the event loop brings about: QTest::qWaitFor, with a time-out long
// enough for end-to-end runs, where child processes and loopback sockets answer.

#include <QTest>

#include <utility>

namespace quenmar::testing {

// Runs the event loop until `done` answers true; false after `timeoutMs`.
template<typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 15000)
{
    return QTest::qWaitFor(std::move(done), timeoutMs);
}

} // namespace quenmar::testing
