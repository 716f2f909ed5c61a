// Prints the throughput of the terminal model (UTF-8 decoder, libvterm, our scrollback and
// change tracking) beside libvterm alone on the same input and in the same chunks, as a ratio,
// short lines written one per write (alone, and gathered in a pane's turns) beside the same
// input in chunks, and the memory our scrollback takes per 1000 lines beside libvterm's own
// cell size.
//
// The baseline is libvterm set up as the model sets it up (80x24, UTF-8, alternate screen
// enabled) with the least a real consumer must do: a scrollback push callback that keeps each
// line, as a plain copy of libvterm's cells into a ring of 1000 lines. Without a push callback
// libvterm skips fetching the scrolled-off cells altogether, which no terminal that keeps a
// scrollback can do, so that would not be a like-for-like comparison.
//
// Usage: bench_terminal_model [rounds [megabytes [libvterm|model]]] (defaults 7 and 8, both
// sides). Small values and one side suit valgrind --tool=callgrind.

#include "inputs.h"

#include "core/terminal/terminal_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <vterm.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr qsizetype kChunk = 4096;
int kRounds = 7;
QString kOnly; // run only this side when set

// The baseline's scrollback: libvterm's cells copied as they are, 1000 lines at most.
struct CellRing
{
    static constexpr int kLines = 1000;
    std::vector<VTermScreenCell> cells;
    int columns = 0;
    int next = 0;
    int count = 0;

    explicit CellRing(int cols) : cells(size_t(cols) * kLines), columns(cols) {}

    static int push(int cols, const VTermScreenCell *line, void *user)
    {
        auto *ring = static_cast<CellRing *>(user);
        const int n = qMin(cols, ring->columns);
        std::memcpy(&ring->cells[size_t(ring->next) * size_t(ring->columns)], line,
                    size_t(n) * sizeof(VTermScreenCell));
        ring->next = (ring->next + 1) % kLines;
        ring->count = qMin(ring->count + 1, kLines);
        return 1;
    }
};

const VTermScreenCallbacks kBaselineCallbacks = {nullptr, nullptr, nullptr,         nullptr,
                                                 nullptr, nullptr, &CellRing::push, nullptr};

struct Runner
{
    QString name;
    std::function<void()> reset;
    std::function<void(const char *, qsizetype)> write;
    double best = 0; // bytes per second
};

// Runs both sides in turn, round after round, so a busy moment of the machine hits both
// alike; keeps the best round of each.
void measure(const QByteArray &input, Runner &a, Runner &b)
{
    for (int round = 0; round < kRounds; ++round) {
        for (Runner *r : {&a, &b}) {
            if (!kOnly.isEmpty() && kOnly != r->name)
                continue;
            r->reset();
            QElapsedTimer timer;
            timer.start();
            for (qsizetype at = 0; at < input.size(); at += kChunk)
                r->write(input.constData() + at, qMin(kChunk, input.size() - at));
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            r->best = qMax(r->best, double(input.size()) / seconds);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    if (args.size() > 1)
        kRounds = qMax(1, args.at(1).toInt());
    if (args.size() > 3)
        kOnly = args.at(3);
    const qsizetype size = (args.size() > 2 ? qMax(1, args.at(2).toInt()) : 8) * qsizetype(1024 * 1024);
    struct Case
    {
        const char *name;
        QByteArray input;
    } cases[] = {
        {"plain text lines", bench::plainLines(size)},
        {"coloured text lines", bench::colouredLines(size)},
        {"full-screen redraw", bench::fullScreen(size)},
    };

    std::printf("terminal model throughput, 80x24, %lld-byte chunks, best of %d rounds\n",
                static_cast<long long>(kChunk), kRounds);
    std::printf("baseline: libvterm, UTF-8, alternate screen enabled, scrollback push callback copying\n"
                "each line's cells into a 1000-line ring (the least a consumer keeping a scrollback does)\n");
    std::printf("%-22s %14s %14s %8s\n", "input", "libvterm MB/s", "model MB/s", "ratio");
    for (const Case &c : cases) {
        VTerm *vt = nullptr;
        std::unique_ptr<CellRing> ring;
        Runner baseline{QStringLiteral("libvterm"),
                        [&] {
                            if (vt)
                                vterm_free(vt);
                            ring = std::make_unique<CellRing>(80);
                            vt = vterm_new(24, 80);
                            vterm_set_utf8(vt, 1);
                            VTermScreen *screen = vterm_obtain_screen(vt);
                            vterm_screen_set_callbacks(screen, &kBaselineCallbacks, ring.get());
                            vterm_screen_enable_altscreen(screen, 1);
                            vterm_screen_reset(screen, 1);
                        },
                        [&](const char *d, qsizetype n) { vterm_input_write(vt, d, size_t(n)); }};
        std::unique_ptr<quenmar::terminal::TerminalModel> model;
        int changes = 0;
        Runner ours{QStringLiteral("model"),
                    [&] {
                        model = std::make_unique<quenmar::terminal::TerminalModel>(80, 24, 1000);
                        QObject::connect(model.get(), &quenmar::terminal::TerminalModel::changed, [&] { ++changes; });
                    },
                    [&](const char *d, qsizetype n) { model->writeBytes(QByteArrayView(d, n)); }};
        measure(c.input, baseline, ours);
        if (vt)
            vterm_free(vt);
        std::printf("%-22s %14.1f %14.1f %8.2f\n", c.name, baseline.best / 1e6, ours.best / 1e6,
                    ours.best / baseline.best);
    }

    if (!kOnly.isEmpty())
        return 0;

    // A program printing short lines to its terminal writes each line as it goes, and the
    // relay often delivers them one to a message: the model gets one write per line. A pane
    // writes what arrived in one turn (64 KiB at most) between beginWrites() and endWrites().
    std::printf("\nshort lines (one number each), one write per line, beside the same in %lld-byte chunks\n",
                static_cast<long long>(kChunk));
    std::printf("%-36s %10s %8s\n", "writes", "MB/s", "ratio");
    {
        const QByteArray input = bench::numberLines(size / 4);
        std::vector<QByteArrayView> lines;
        for (qsizetype at = 0; at < input.size();) {
            const qsizetype end = input.indexOf('\n', at) + 1;
            lines.emplace_back(input.constData() + at, end - at);
            at = end;
        }
        auto best = [&](const std::function<void(quenmar::terminal::TerminalModel &)> &write) {
            double rate = 0;
            for (int round = 0; round < kRounds; ++round) {
                quenmar::terminal::TerminalModel model(80, 24, 1000);
                QElapsedTimer timer;
                timer.start();
                write(model);
                rate = qMax(rate, double(input.size()) / (double(timer.nsecsElapsed()) / 1e9));
            }
            return rate;
        };
        const double chunked = best([&](quenmar::terminal::TerminalModel &model) {
            for (qsizetype at = 0; at < input.size(); at += kChunk)
                model.writeBytes(QByteArrayView(input.constData() + at, qMin(kChunk, input.size() - at)));
        });
        const double alone = best([&](quenmar::terminal::TerminalModel &model) {
            for (const QByteArrayView line : lines)
                model.writeBytes(line);
        });
        const double turns = best([&](quenmar::terminal::TerminalModel &model) {
            qsizetype inTurn = 0;
            model.beginWrites();
            for (const QByteArrayView line : lines) {
                if (inTurn + line.size() > 64 * 1024) {
                    model.endWrites();
                    model.beginWrites();
                    inTurn = 0;
                }
                model.writeBytes(line);
                inTurn += line.size();
            }
            model.endWrites();
        });
        std::printf("%-36s %10.1f %8s\n", "chunks (baseline)", chunked / 1e6, "1.00");
        std::printf("%-36s %10.1f %8.2f\n", "a write per line, each on its own", alone / 1e6, alone / chunked);
        std::printf("%-36s %10.1f %8.2f\n", "a write per line, in 64 KiB turns", turns / 1e6, turns / chunked);
    }

    // Memory: 1000 lines of each kind in the scrollback.
    std::printf("\nscrollback memory per 1000 lines (80 columns)\n");
    std::printf("%-22s %14s %14s %8s\n", "input", "cells KiB", "ours KiB", "ratio");
    for (const Case &c : cases) {
        quenmar::terminal::TerminalModel model(80, 24, 1000);
        model.writeBytes(c.input.left(2 * 1024 * 1024));
        const int lines = model.scrollbackCount();
        if (lines == 0) {
            std::printf("%-22s %14s %14s %8s\n", c.name, "-", "-", "-");
            continue;
        }
        const double ours = double(model.scrollbackMemoryUse()) / lines * 1000;
        // What keeping libvterm's own cells for whole lines would take.
        const double cells = double(sizeof(VTermScreenCell)) * 80 * 1000;
        std::printf("%-22s %14.1f %14.1f %8.2f\n", c.name, cells / 1024, ours / 1024, ours / cells);
    }
    return 0;
}
