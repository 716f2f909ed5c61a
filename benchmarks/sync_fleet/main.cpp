// Unlock: the worker round trip of an unlock (PBKDF2-HMAC-SHA256 at 600,000 iterations on a
// worker thread, then opening the wrapped key, awaited on the event loop) next to OpenSSL's
// PKCS5_PBKDF2_HMAC alone at the same count; the ratio should be near 1.
//
// Fleet: 50 machines with 20 sessions each. One machine's session map changes, the fleet is
// rebuilt and its three sections (needs you, working, finished) are made; the baseline copies
// the 1,000 views into a vector and sorts them once. As in the application, where the lists
// shown stay until new ones replace them, each result is kept until the next one replaces it
// (freeing it before would measure the allocator returning and refetching its pages).

#include "core/crypto/labels.h"
#include "core/crypto/primitives.h"
#include "core/sync/fleet.h"
#include "core/sync/sync_key.h"

#include "common/nanos_per_call.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace quenmar;
using bench::nanosPerCall;

namespace {

volatile std::size_t g_sink = 0;

template<typename F>
double bestMs(int runs, F &&f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

void unlock()
{
    const QString password = QStringLiteral("correct horse battery staple");
    const QByteArray salt = crypto::randomBytes(kSyncSaltSize);
    const QByteArray dataKey = crypto::randomBytes(kDataKeySize);
    const QByteArray utf8 = password.toUtf8();
    const QByteArray kek = crypto::pbkdf2HmacSha256(utf8, salt, kKekIterations, 32);
    const QByteArray wrapped = crypto::seal(kek, dataKey, crypto::kSyncDkLabel);

    const int runs = 3;
    const double worker = bestMs(runs, [&] {
        const auto opened = QCoro::waitFor([&]() -> QCoro::Task<std::optional<QByteArray>> {
            co_return co_await unwrapDk(password, salt, wrapped);
        }());
        if (opened != dataKey)
            std::fprintf(stderr, "the unwrap did not give the key back\n");
    });
    const double openssl = bestMs(runs, [&] {
        unsigned char out[32];
        PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), kKekIterations, EVP_sha256(), 32, out);
        g_sink = g_sink + out[0];
    });
    std::printf("Unlock (best of %d, 600,000 iterations)\n", runs);
    std::printf("  %-44s %10.1f ms\n", "worker round trip (derive + unwrap)", worker);
    std::printf("  %-44s %10.1f ms\n", "PKCS5_PBKDF2_HMAC alone", openssl);
    std::printf("  %-44s %10.3f\n", "ratio", worker / openssl);
}

void fleet()
{
    constexpr int kMachines = 50;
    constexpr int kSessions = 20;
    constexpr int64_t kNow = 1'700'000'000'000;
    std::mt19937 rng(7);
    const SessionStatus statuses[] = {SessionStatus::running, SessionStatus::waiting, SessionStatus::done,
                                      SessionStatus::crashed};
    QList<Machine> machines;
    QHash<QString, state::AsyncValue<SessionMap>> maps;
    QHash<QString, state::AsyncValue<std::optional<WorkspaceDoc>>> docs;
    for (int m = 0; m < kMachines; ++m) {
        const QString id = QStringLiteral("m-%1").arg(m, 3, 10, QLatin1Char('0'));
        machines.append(Machine{id, QStringLiteral("machine %1").arg(m), kNow - 1000, std::nullopt});
        SessionMap map;
        WorkspaceDoc doc = addWorkspaceDoc({}, QStringLiteral("Ops"), QString(), QStringLiteral("ws-000000000001"));
        for (int s = 0; s < kSessions; ++s) {
            const QString sid = QStringLiteral("s-%1").arg(s);
            const auto seq = int64_t(rng() % 500);
            const SessionStatus status = statuses[rng() % 4];
            map.put(std::make_shared<const SessionView>(sid, QStringLiteral("claude"), QStringLiteral("task %1").arg(s),
                                                        seq, status, QStringLiteral("claude")));
            if (s % 3 == 0)
                doc = setWorkspaceMember(doc, sid, QStringLiteral("ws-000000000001"));
        }
        maps.insert(id, state::AsyncValue<SessionMap>::data(map));
        docs.insert(id, state::AsyncValue<std::optional<WorkspaceDoc>>::data(doc));
    }
    const auto sessionsOf = [&](const QString &id) { return maps.value(id); };
    const auto workspaceOf = [&](const QString &id) { return docs.value(id); };

    int tick = 0;
    const state::AsyncValue<MachinesState> listed = fetchedMachines(machines);
    FleetState shown;
    QList<FleetRow> needsYou, working, finished;
    const double update = nanosPerCall([&] {
        // One machine's map changes: one session changes status.
        const QString id = machines.at(tick % kMachines).id;
        SessionMap map = *maps.value(id).value();
        const SessionViewPtr old = map.views().at(tick % kSessions);
        map.put(old->copyWith({statuses[(tick + 1) % 4], std::nullopt, std::nullopt, std::nullopt}));
        maps.insert(id, state::AsyncValue<SessionMap>::data(map));
        ++tick;
        shown = buildFleet(listed, kNow, sessionsOf, workspaceOf);
        needsYou = fleetSection(shown, {SessionStatus::waiting});
        working = fleetSection(shown, {SessionStatus::running});
        finished = fleetSection(shown, {SessionStatus::done, SessionStatus::crashed});
        g_sink = g_sink + std::size_t(needsYou.size() + working.size() + finished.size());
    });

    std::vector<SessionViewPtr> all;
    for (const auto &value : std::as_const(maps))
        for (const SessionViewPtr &v : value.value()->views())
            all.push_back(v);
    std::vector<SessionViewPtr> sorted;
    const double baseline = nanosPerCall([&] {
        sorted = all;
        std::sort(sorted.begin(), sorted.end(),
                  [](const SessionViewPtr &a, const SessionViewPtr &b) { return a->seq() > b->seq(); });
        g_sink = g_sink + std::size_t(sorted.front()->seq());
    });
    std::printf("Fleet (%d machines x %d sessions)\n", kMachines, kSessions);
    std::printf("  %-44s %10.1f us\n", "map update, fleet recompute, three sections", update / 1000);
    std::printf("  %-44s %10.1f us\n", "copy 1,000 views into a vector, sort once", baseline / 1000);
    std::printf("  %-44s %10.2f\n", "ratio", update / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    unlock();
    fleet();
    return 0;
}
