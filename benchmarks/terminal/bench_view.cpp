// Frames per second and time per frame of the terminal view: first redrawing an unchanged
// screen every frame (the baseline: what the renderer manages with nothing to parse), then
// under a continuous flood of coloured output written from the event loop. Also prints the
// bytes per second the flood got through beside the model alone on the same input.
// The same per second of the UI thread's own CPU time is printed as well: on a busy machine
// the window's render threads and other programs take cores from the UI thread, which the
// wall-clock ratio counts against the view.
// Needs OpenGL: run under scripts/with-session.sh --xvfb (or any desktop session).

#include "inputs.h"
#include "model_rate.h"

#include "common/thread_cpu.h"

#include "ui/terminal/terminal_view.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

using quenmar::terminal::TerminalModel;
using quenmar::ui::TerminalView;

namespace {

struct Figures
{
    double fps = 0;
    double msPerFrame = 0; // synchronising and rendering one frame, on the render side
    double bytesPerSecond = 0;
    double cpuShare = 0;          // the UI thread's CPU time over the run's time
    double bytesPerCpuSecond = 0; // per second of the UI thread's CPU time
};

Figures run(QQuickWindow &window, TerminalView *view, const QByteArray &input, bool flood, int milliseconds)
{
    std::atomic<qint64> renderNs{0};
    std::atomic<int> frames{0};
    QElapsedTimer frameTimer;
    auto c1 = QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window, [&] { frameTimer.start(); }, Qt::DirectConnection);
    auto c2 = QObject::connect(
        &window, &QQuickWindow::afterRendering, &window, [&] { renderNs += frameTimer.nsecsElapsed(); },
        Qt::DirectConnection);
    auto c3 = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        ++frames;
        if (!flood)
            view->update(); // keep redrawing the unchanged screen
    });

    qsizetype at = 0;
    qsizetype written = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        // One chunk per turn of the event loop, as output events arrive from the network.
        const qsizetype n = qMin<qsizetype>(16 * 1024, input.size() - at);
        view->model()->writeBytes(QByteArrayView(input.constData() + at, n));
        written += n;
        at = (at + n) % input.size();
    });
    if (flood)
        writer.start(0);
    else
        view->update();

    QElapsedTimer clock;
    const double cpu = quenmar::bench::threadCpuSeconds();
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    writer.stop();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpuSeconds = std::max(1e-9, quenmar::bench::threadCpuSeconds() - cpu);
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);
    QCoreApplication::processEvents();

    Figures f;
    f.fps = frames / seconds;
    f.msPerFrame = frames > 0 ? double(renderNs) / 1e6 / frames : 0;
    f.bytesPerSecond = written / seconds;
    f.cpuShare = cpuSeconds / seconds;
    f.bytesPerCpuSecond = written / cpuSeconds;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QQuickWindow window;
    window.resize(1200, 720);
    auto *view = new TerminalView(window.contentItem());
    view->setSize({1200, 720});
    window.show();
    while (!window.isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    const QByteArray input = bench::colouredLines(4 * 1024 * 1024);
    view->model()->writeBytes(input.left(64 * 1024)); // a full screen to draw

    std::printf("terminal view, %dx%d cells, %s\n", view->model()->columns(), view->model()->rows(),
                qPrintable(window.rendererInterface() ? QStringLiteral("scene graph") : QStringLiteral("?")));
    const Figures idle = run(window, view, input, false, 3000);
    const Figures flood = run(window, view, input, true, 3000);

    // The model alone on the same input and chunks, in the same run.
    double alonePerCpu = 0;
    const double aloneRate =
        bench::modelAloneRate(view->model()->columns(), view->model()->rows(), input, 2000, &alonePerCpu);

    std::printf("%-34s %10s %12s\n", "", "frames/s", "ms/frame");
    std::printf("%-34s %10.1f %12.2f\n", "redrawing an unchanged screen", idle.fps, idle.msPerFrame);
    std::printf("%-34s %10.1f %12.2f\n", "under a continuous output flood", flood.fps, flood.msPerFrame);
    std::printf("flood frame rate / unchanged frame rate: %.2f\n", idle.fps > 0 ? flood.fps / idle.fps : 0.0);
    std::printf("output through the view %.1f MB/s, model alone %.1f MB/s, ratio %.2f\n", flood.bytesPerSecond / 1e6,
                aloneRate / 1e6, flood.bytesPerSecond / aloneRate);
    std::printf(
        "per second of UI-thread CPU time (the UI thread ran %.0f%% of the flood, the model alone %.0f%% of its run): "
        "through the view %.1f MB, model alone %.1f MB, ratio %.2f\n",
        flood.cpuShare * 100, aloneRate / alonePerCpu * 100, flood.bytesPerCpuSecond / 1e6, alonePerCpu / 1e6,
        flood.bytesPerCpuSecond / alonePerCpu);
    return 0;
}
