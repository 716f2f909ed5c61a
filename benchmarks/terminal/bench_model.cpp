// Prints the throughput of the terminal model (UTF-8 decoder, libvterm, our scrollback and
// change tracking) beside libvterm alone on the same input and in the same chunks, as a ratio,
// and the memory our scrollback takes per 1000 lines beside libvterm's own cell size.

#include "inputs.h"

#include "terminal/terminal_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <vterm.h>

#include <cstdio>
#include <functional>

namespace {

constexpr qsizetype kChunk = 4096;
constexpr int kRounds = 7;

struct Runner
{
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
    const qsizetype size = 8 * 1024 * 1024;
    struct Case
    {
        const char *name;
        QByteArray input;
    } cases[] = {
        {"plain text lines", bench::plainLines(size)},
        {"coloured text lines", bench::colouredLines(size)},
        {"full-screen redraw", bench::fullScreen(size)},
    };

    std::printf("terminal model throughput, 80x24, %lld-byte chunks, best of %d rounds\n", static_cast<long long>(kChunk), kRounds);
    std::printf("%-22s %14s %14s %8s\n", "input", "libvterm MB/s", "model MB/s", "ratio");
    for (const Case &c : cases) {
        VTerm *vt = nullptr;
        Runner baseline{[&] {
                            if (vt)
                                vterm_free(vt);
                            vt = vterm_new(24, 80);
                            vterm_set_utf8(vt, 1);
                            VTermScreen *screen = vterm_obtain_screen(vt);
                            vterm_screen_enable_altscreen(screen, 1);
                            vterm_screen_reset(screen, 1);
                        },
                        [&](const char *d, qsizetype n) { vterm_input_write(vt, d, size_t(n)); }};
        std::unique_ptr<quenmar::terminal::TerminalModel> model;
        int changes = 0;
        Runner ours{[&] {
                        model = std::make_unique<quenmar::terminal::TerminalModel>(80, 24, 1000);
                        QObject::connect(model.get(), &quenmar::terminal::TerminalModel::changed, [&] { ++changes; });
                    },
                    [&](const char *d, qsizetype n) { model->writeBytes(QByteArrayView(d, n)); }};
        measure(c.input, baseline, ours);
        vterm_free(vt);
        std::printf("%-22s %14.1f %14.1f %8.2f\n", c.name, baseline.best / 1e6, ours.best / 1e6, ours.best / baseline.best);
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
