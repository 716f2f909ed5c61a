// bench_startup: how long the program takes from spawn to its first frame and to a sign-in
// page ready for typing, and how much memory it holds then, each against a bare QQuickView with
// one Text started the same way (same environment, same display).
//
// A fresh stand-in service runs on loopback and the program starts without a stored token, so
// it goes splash → sign-in. Both programs print marks on stdout with QUENMAR_BENCH_MARKS=1:
// "first-frame" (the first frame swapped) and, the program only, "signin-ready" (the sign-in
// page has faded in and its e-mail field has the focus). After one discarded warm-up of each,
// the two run alternately, five times each; the medians are printed with their ratio to the
// bare program's first frame, and VmRSS at "signin-ready" against the bare program's after its
// first frame.
//
//   scripts/with-session.sh --keyring --xvfb build/bin/bench_startup [--runs N]

#include "support/standin/standin_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Run
{
    std::map<QString, double> msAt; // mark → ms since spawn
    double rssKiB = 0;              // at the last mark asked for
    bool ok = false;
};

double vmRssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// Spawns `program`, waits for every mark in `marks` (the last one ends the run) and stops it.
Run runOnce(const QString &program, const QStringList &marks, const QProcessEnvironment &env)
{
    Run run;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray pending;
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return run;
    while (process.state() == QProcess::Running && clock.elapsed() < 30000) {
        if (!process.waitForReadyRead(100))
            continue;
        pending += process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (!marks.contains(line) || run.msAt.count(line))
                continue;
            run.msAt[line] = clock.nsecsElapsed() / 1e6;
            if (line == marks.last()) {
                run.rssKiB = vmRssKiB(process.processId());
                run.ok = run.msAt.size() == size_t(marks.size());
            }
        }
        if (run.ok)
            break;
    }
    process.kill();
    process.waitForFinished(5000);
    return run;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i > 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());

    quenmar::testing::StandinRig rig;
    if (!rig.startService()) {
        std::fprintf(stderr, "bench_startup: the stand-in service did not start: %s\n", qPrintable(rig.error()));
        return 1;
    }
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMAR_BENCH_MARKS"), QStringLiteral("1"));
    env.insert(QStringLiteral("QUENMAR_API_BASE"), rig.baseUrl());
    // The window's saved frame goes to a throw-away folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());

    const QString appProgram = QStringLiteral(QUENMAR_BIN_DIR "/quenmar");
    const QString bareProgram = QStringLiteral(QUENMAR_BIN_DIR "/bench_startup_bare");
    const QStringList appMarks{QStringLiteral("first-frame"), QStringLiteral("signin-ready")};
    const QStringList bareMarks{QStringLiteral("first-frame")};

    // Warm-up: caches, fonts, the keyring.
    if (!runOnce(appProgram, appMarks, env).ok || !runOnce(bareProgram, bareMarks, env).ok) {
        std::fprintf(stderr, "bench_startup: a warm-up run printed no marks (is there a display?)\n");
        return 1;
    }
    std::vector<double> appFrame, appReady, appRss, bareFrame, bareRss;
    for (int i = 0; i < runs; ++i) {
        const Run a = runOnce(appProgram, appMarks, env);
        const Run b = runOnce(bareProgram, bareMarks, env);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "bench_startup: run %d printed no marks\n", i + 1);
            return 1;
        }
        appFrame.push_back(a.msAt.at(QStringLiteral("first-frame")));
        appReady.push_back(a.msAt.at(QStringLiteral("signin-ready")));
        appRss.push_back(a.rssKiB);
        bareFrame.push_back(b.msAt.at(QStringLiteral("first-frame")));
        bareRss.push_back(b.rssKiB);
    }
    const double base = median(bareFrame);
    std::printf("bench_startup: %d runs each after a warm-up, medians from spawn\n", runs);
    std::printf("  bare QQuickView  first-frame    %8.1f ms  (baseline)\n", base);
    std::printf("  quenmar          first-frame    %8.1f ms  x%.2f\n", median(appFrame), median(appFrame) / base);
    std::printf("  quenmar          signin-ready   %8.1f ms  x%.2f\n", median(appReady), median(appReady) / base);
    std::printf("  VmRSS bare after first frame    %8.0f KiB\n", median(bareRss));
    std::printf("  VmRSS quenmar at signin-ready   %8.0f KiB  x%.2f\n", median(appRss),
                median(appRss) / median(bareRss));
    return 0;
}
