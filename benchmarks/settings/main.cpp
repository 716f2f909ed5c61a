// bench_settings: the settings sheet's password change (the service takes the new password, then
// the account's data key is re-wrapped under it with 600,000 PBKDF2 rounds: one derivation to
// open it, one to seal it again) against a scripted service on loopback. A 1 ms heartbeat runs
// on the UI thread; its longest gap during the change is printed as a ratio to one 60 Hz frame
// (16.7 ms), next to the same thread's longest gap over an idle stretch of the same length and
// the stall one derivation makes when it runs on the UI thread instead (for scale).
//
//   bench_settings [--rounds N]

#include "core/crypto/primitives.h"
#include "core/sync/sync_key.h"
#include "core/sync/sync_service.h"
#include "ui/settings/account_forms.h"

#include "common/heartbeat.h"
#include "support/canned_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quenmar;

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

QByteArray record(const QByteArray &salt, const QByteArray &wrapped)
{
    return R"({"synckey":{"sync_salt":")" + salt.toBase64() + R"(","wrapped_dk":")" + wrapped.toBase64() + R"("}})";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args.at(++i).toInt());
    }

    CannedHttpServer server;
    server.respondTo("/api/account/password", 200, "{}");
    auto api = std::make_shared<ApiClient>(server.baseUrl());
    api->setToken(QStringLiteral("T"));
    InMemoryKeyValueStore store;
    ApiSyncService service(*api);
    SyncKeys keys(service, store, {}, kKekIterations);
    const QByteArray dataKey = crypto::randomBytes(kDataKeySize);
    const QStringList passwords{QStringLiteral("first password"), QStringLiteral("second password")};

    bench::Heartbeat heartbeat(1);
    std::vector<double> durations, busyGaps, idleGaps;
    for (int round = 0; round < rounds; ++round) {
        const QString current = passwords.at(round % 2);
        const QString next = passwords.at((round + 1) % 2);
        const QByteArray salt = crypto::randomBytes(kSyncSaltSize);
        server.respondTo("/api/synckey", 200, record(salt, wrapDk(current, salt, dataKey).result()));

        ui::ChangePasswordModel sheet(
            api, [&keys](QString o, QString n) { return keys.rewrap(std::move(o), std::move(n)); });
        sheet.setCurrent(current);
        sheet.setNext(next);
        bool finished = false;
        QString result;
        QObject::connect(&sheet, &ui::ChangePasswordModel::finished, [&](const QString &r) {
            finished = true;
            result = r;
        });
        QEventLoop loop;
        QObject::connect(&sheet, &ui::ViewModel::busyChanged, &loop, [&] {
            if (!sheet.busy())
                loop.quit();
        });
        QElapsedTimer timer;
        heartbeat.start();
        timer.start();
        sheet.save();
        loop.exec();
        const double took = double(timer.nsecsElapsed()) / 1e6;
        busyGaps.push_back(heartbeat.stop());
        if (!finished || !result.isEmpty() || !sheet.error().isEmpty()) {
            std::fprintf(stderr, "bench_settings: the change failed: %s%s\n", qPrintable(sheet.error()),
                         qPrintable(result));
            return 1;
        }
        durations.push_back(took);
        heartbeat.start();
        bench::idle(took);
        idleGaps.push_back(heartbeat.stop());
    }

    // For scale: one derivation held on the UI thread.
    QElapsedTimer blocking;
    blocking.start();
    const QByteArray kek = deriveKek(passwords.constFirst(), crypto::randomBytes(kSyncSaltSize)).result();
    const double onThread = double(blocking.nsecsElapsed()) / 1e6;
    Q_UNUSED(kek);

    std::printf("password change with re-wrap, %d PBKDF2 rounds, %d changes\n", kKekIterations, rounds);
    std::printf("  change took (median)             %8.1f ms\n", bench::median(durations));
    std::printf("  longest UI stall during changes   %8.2f ms  = %5.2f frames of 16.7 ms\n", bench::maximum(busyGaps),
                bench::maximum(busyGaps) / kFrameMs);
    std::printf("  longest UI stall while idle       %8.2f ms  = %5.2f frames\n", bench::maximum(idleGaps),
                bench::maximum(idleGaps) / kFrameMs);
    std::printf("  stall vs idle                     %8.2fx\n",
                bench::maximum(busyGaps) / std::max(0.001, bench::maximum(idleGaps)));
    std::printf("  one derivation on the UI thread   %8.1f ms  = %5.2f frames (what the worker spares)\n", onThread,
                onThread / kFrameMs);
    return 0;
}
