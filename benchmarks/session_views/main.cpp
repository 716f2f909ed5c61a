// Cost of applying a "sessions" snapshot to a machine's session map, as the list grows.
//
// For 8,000 and 64,000 sessions: the snapshot applied to an empty map (every entry is new)
// and applied again to the map it made (every entry replaces its own view in place). Each is
// printed in nanoseconds per entry with its ratio to parsing the snapshot's JSON text, measured
// in the same run. The last lines set the large list against the small one: a reducer that is
// linear in the list takes about eight times as long for eight times the entries, and its
// ratio to the parser (last column) stays near 1.

#include "core/session/session_model.h"
#include "core/wire/strict_json.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace quenmar;

namespace {

volatile std::size_t g_sink = 0;

QByteArray snapshot(int entries)
{
    wire::Json list = wire::Json::array();
    for (int i = 0; i < entries; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "s-%06d", i);
        wire::Json entry = {{"id", id},        {"status", i % 7 == 0 ? "waiting" : "running"},
                            {"cmd", "claude"}, {"name", "build and test"},
                            {"seq", i + 1},    {"hooks", "claude"}};
        list.push_back(std::move(entry));
    }
    return QByteArray::fromStdString(wire::Json{{"t", "sessions"}, {"sessions", list}}.dump());
}

// The best of several runs (at least seven, and at least one second in all), in nanoseconds.
double bestNanos(const std::function<void()> &f)
{
    double best = 0;
    qint64 total = 0;
    for (int run = 0; run < 7 || total < 1'000'000'000; ++run) {
        QElapsedTimer timer;
        timer.start();
        f();
        const qint64 ns = timer.nsecsElapsed();
        total += ns;
        best = run == 0 ? double(ns) : std::min(best, double(ns));
    }
    return best;
}

struct Figures
{
    double parse = 0, fresh = 0, again = 0;
};

Figures measure(int entries)
{
    const QByteArray text = snapshot(entries);
    const wire::Json event = wire::parse(text);
    Figures f;
    f.parse = bestNanos([&] { g_sink = g_sink + wire::parse(text).size(); });
    f.fresh = bestNanos([&] { g_sink = g_sink + std::size_t(reduceEvent(SessionMap(), QString(), event).size()); });
    const SessionMap known = reduceEvent(SessionMap(), QString(), event);
    f.again = bestNanos([&] { g_sink = g_sink + std::size_t(reduceEvent(known, QString(), event).size()); });
    return f;
}

void print(const char *what, int entries, double ns, double parse)
{
    std::printf("%-34s %12.1f %12.1f %10.2f\n",
                qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(entries)), ns / 1e6, ns / entries,
                ns / parse);
}

} // namespace

int main()
{
    constexpr int kSmall = 8000;
    constexpr int kLarge = 64000;
    std::printf("%-34s %12s %12s %10s\n", "operation", "ms", "ns/entry", "/ parse");
    const Figures small = measure(kSmall);
    const Figures large = measure(kLarge);
    for (const auto &[entries, f] : {std::pair{kSmall, small}, std::pair{kLarge, large}}) {
        print("parse snapshot", entries, f.parse, f.parse);
        print("snapshot into empty map", entries, f.fresh, f.parse);
        print("snapshot into known map", entries, f.again, f.parse);
    }
    // Eight times the entries: about eight times the time for a linear reducer (the parser, a
    // linear baseline, shows how far the machine's caches bend that); relative to the parser the
    // large snapshot should cost what the small one does.
    std::printf("%-34s %12.2f\n", "64,000 / 8,000, parse", large.parse / small.parse);
    std::printf("%-34s %12.2f %25.2f\n", "64,000 / 8,000, empty map", large.fresh / small.fresh,
                (large.fresh / large.parse) / (small.fresh / small.parse));
    std::printf("%-34s %12.2f %25.2f\n", "64,000 / 8,000, known map", large.again / small.again,
                (large.again / large.parse) / (small.again / small.parse));
    return 0;
}
