// bench_signin: how long a passkey sign-in takes against the stand-in service on loopback,
// and whether the UI thread stays responsive meanwhile. A 5 ms heartbeat timer runs on the
// thread that signs in; the longest gap between two beats during the sign-in is set against
// the longest gap over an idle stretch of the same length, measured right after it. A ratio
// near 1 means the sign-in never held the thread up more than the idle loop itself.
//
//   bench_signin [--rounds N] [--secure-store]
//
// --secure-store keeps the passkey in the real Secret Service store (needs an unlocked
// keyring, for example under scripts/with-session.sh --keyring) instead of memory.

#include "core/account/auth_controller.h"
#include "core/account/software_passkey.h"
#include "core/storage/secure_store.h"

#include "common/heartbeat.h"
#include "support/await_task.h"
#include "support/standin/standin_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

using quenmar::testing::awaitTask;
using namespace quenmar;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 20;
    bool secure = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--secure-store"))
            secure = true;
    }

    testing::StandinRig rig;
    if (!rig.startService()) {
        std::fprintf(stderr, "bench_signin: %s\n", qPrintable(rig.error()));
        return 1;
    }
    std::unique_ptr<KeyValueStore> store;
    if (secure)
        store = std::make_unique<SecureStore>(QStringLiteral("quenmar-bench-signin"));
    else
        store = std::make_unique<InMemoryKeyValueStore>();
    ApiClient api(rig.baseUrl());
    SoftwarePasskeyAuthenticator software(*store, QUrl(rig.baseUrl()).host());
    PlatformPasskeyAuthenticator passkeys(software);
    AuthController auth(api, passkeys, *store);

    const QString email = QStringLiteral("bench-%1@quenmar.test").arg(QRandomGenerator::global()->generate());
    const QString password = QStringLiteral("bench password 1");
    try {
        awaitTask(auth.signup(email, password));
        awaitTask(auth.registerThisDevicePasskey(QStringLiteral("bench")));
        awaitTask(auth.logout());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_signin: setting up the account failed: %s\n", e.what());
        return 1;
    }

    bench::Heartbeat heartbeat(5);
    std::vector<double> durations, busyGaps, idleGaps;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        heartbeat.start();
        timer.start();
        try {
            awaitTask(auth.loginWithPasskey(email, password));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_signin: sign-in failed: %s\n", e.what());
            return 1;
        }
        const double took = double(timer.nsecsElapsed()) / 1e6;
        busyGaps.push_back(heartbeat.stop());
        durations.push_back(took);
        heartbeat.start();
        bench::idle(took);
        idleGaps.push_back(heartbeat.stop());
        awaitTask(auth.logout());
    }
    if (secure)
        awaitTask(store->deleteAll());

    std::printf("bench_signin: %d passkey sign-ins against the stand-in on loopback (%s store)\n", rounds,
                secure ? "secret-service" : "in-memory");
    std::printf("  sign-in duration            median %8.2f ms   max %8.2f ms\n", bench::median(durations),
                bench::maximum(durations));
    std::printf("  longest UI-thread gap, busy median %8.2f ms   max %8.2f ms\n", bench::median(busyGaps),
                bench::maximum(busyGaps));
    std::printf("  longest UI-thread gap, idle median %8.2f ms   max %8.2f ms\n", bench::median(idleGaps),
                bench::maximum(idleGaps));
    std::printf("  ratio busy/idle gap         median %8.2f      max %8.2f\n",
                bench::median(idleGaps) > 0 ? bench::median(busyGaps) / bench::median(idleGaps) : 0.0,
                bench::maximum(idleGaps) > 0 ? bench::maximum(busyGaps) / bench::maximum(idleGaps) : 0.0);
    return 0;
}
