// bench_files_screen: how long the file browser's entry model takes to take a new listing of a
// folder of 20,000 entries, as a ratio to copying that listing entry by entry (the least any
// consumer of a fresh listing pays). Three kinds of new listing are timed: a different folder
// (the model resets), the same folder again (the periodic refresh of an unchanged folder: the
// model compares and keeps its rows), and the rows' texts read once each after a reset (what a
// view that draws every row would ask).
//
//   bench_files_screen [--entries N] [--rounds R]

#include "ui/files/files_models.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quenmar;

namespace {

QList<files::FileEntry> listing(int n, const QString &salt)
{
    QList<files::FileEntry> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("%1-file-%2.txt").arg(salt).arg(i, 6, 10, QLatin1Char('0')), i % 17 == 0, i * 37,
                    1'700'000'000'000 - i * 1000});
    return out;
}

// Median of `rounds` timings of `f`, in microseconds.
template<typename F>
double medianMicros(int rounds, F &&f)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int entries = 20'000;
    int rounds = 15;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--entries"))
            entries = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
    }
    const QList<files::FileEntry> a = listing(entries, QStringLiteral("a"));
    const QList<files::FileEntry> b = listing(entries, QStringLiteral("b"));
    const QList<files::FileEntry> aAgain = listing(entries, QStringLiteral("a"));

    volatile qsizetype sink = 0;
    const double copy = medianMicros(rounds, [&] {
        QList<files::FileEntry> copied;
        copied.reserve(a.size());
        for (const files::FileEntry &e : a)
            copied.append(e);
        sink = sink + copied.size();
    });

    ui::FileEntryModel model;
    bool flip = false;
    const double reset = medianMicros(rounds, [&] {
        model.setListing(QString(), flip ? a : b, 1'700'000'000'000);
        flip = !flip;
    });
    model.setListing(QString(), a, 1'700'000'000'000);
    const double same = medianMicros(rounds, [&] { model.setListing(QString(), aAgain, 1'700'000'000'000); });
    const double readAll = medianMicros(rounds, [&] {
        model.setListing(QString(), flip ? a : b, 1'700'000'000'000);
        flip = !flip;
        for (int i = 0; i < model.rowCount(); ++i) {
            sink = sink + model.data(model.index(i), ui::FileEntryModel::NameRole).toString().size();
            sink = sink + model.data(model.index(i), ui::FileEntryModel::DetailRole).toString().size();
        }
    });

    std::printf("bench_files_screen: %d entries, median of %d rounds\n", entries, rounds);
    std::printf("  copy the listing (baseline)        %10.1f us   1.00x\n", copy);
    std::printf("  new folder (model reset)           %10.1f us   %.2fx\n", reset, reset / copy);
    std::printf("  same folder again (kept rows)      %10.1f us   %.2fx\n", same, same / copy);
    std::printf("  new folder, every row's texts read %10.1f us   %.2fx\n", readAll, readAll / copy);
    return sink < 0 ? 1 : 0;
}
