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

#include "auto/api/support/await_task.h"
#include "common/standin/standin_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quenmar;

namespace {

// Beats every 5 ms and keeps the longest gap between two beats.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap in milliseconds, counting the stretch since the last beat.
    double stop()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double maximum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void idle(double ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::max(1, int(ms + 0.5)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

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

    Heartbeat heartbeat;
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
        idle(took);
        idleGaps.push_back(heartbeat.stop());
        awaitTask(auth.logout());
    }
    if (secure)
        awaitTask(store->deleteAll());

    std::printf("bench_signin: %d passkey sign-ins against the stand-in on loopback (%s store)\n", rounds,
                secure ? "secret-service" : "in-memory");
    std::printf("  sign-in duration            median %8.2f ms   max %8.2f ms\n", median(durations), maximum(durations));
    std::printf("  longest UI-thread gap, busy median %8.2f ms   max %8.2f ms\n", median(busyGaps), maximum(busyGaps));
    std::printf("  longest UI-thread gap, idle median %8.2f ms   max %8.2f ms\n", median(idleGaps), maximum(idleGaps));
    std::printf("  ratio busy/idle gap         median %8.2f      max %8.2f\n",
                median(idleGaps) > 0 ? median(busyGaps) / median(idleGaps) : 0.0,
                maximum(idleGaps) > 0 ? maximum(busyGaps) / maximum(idleGaps) : 0.0);
    return 0;
}
