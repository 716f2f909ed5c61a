// Terminal panes under load, each figure beside its baseline from the same run:
// - frames/s and the worst frame time of 1 and 4 panes, idle and under a continuous flood;
// - the delay from a key event on a view to the pane's sendInput during the flood, as a
//   fraction of the mean frame time;
// - keystroke-to-pixels latency: key event on the view -> sealed input -> the stand-in daemon's
//   shell echo over the loopback relay -> model -> the next frameSwapped, beside the same path
//   without the view (sendText to the model's changed()); and the same through a local echo (a
//   link that answers every input on the next turn), which leaves out the network and the PTY;
// - bytes per second through the pane and its view beside the model alone on the same input
//   and events: the writer keeps every pane's queue fed, so the pane, not the writer's pace,
//   sets the rate; also per second of the UI thread's own CPU time, which leaves out the cores
//   the render threads and other programs take from it on a busy machine.

#include "inputs.h"
#include "model_rate.h"

#include "common/thread_cpu.h"

#include "core/crypto/primitives.h"
#include "core/storage/key_value_store.h"
#include "core/termpane/terminal_pane_controller.h"
#include "support/standin/standin_rig.h"
#include "ui/terminal/terminal_view.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quenmar;
using namespace quenmar::termpane;
using quenmar::terminal::TerminalModel;
using quenmar::ui::TerminalView;

namespace {

// A session link that echoes input back as output on the next turn and lets the bench push
// output; it counts the inputs it got.
class EchoLink final : public PaneLink
{
public:
    const void *engine() const override { return this; }
    QCoro::Task<void> attach(QString) override { co_return; }
    void detach(const QString &) override {}
    void resize(const QString &, int, int) override {}
    void focus(const QString &, int, int) override {}
    void sendInput(const QString &sessionId, const QByteArray &bytes) override
    {
        inputTimer.restart();
        ++inputs;
        if (onInput)
            onInput();
        if (echo)
            QTimer::singleShot(0, [this, sessionId, bytes] { push(bytes, sessionId); });
    }
    QCoro::Task<QString> uploadFile(QString, QByteArray, std::function<void(double)>, QString) override
    {
        co_return {};
    }
    StreamSubscription watchOutput(QObject *, std::function<void(const OutputEvent &)> f) override
    {
        out = std::move(f);
        return StreamSubscription([this] { out = {}; });
    }
    StreamSubscription watchSecurity(QObject *, std::function<void()>) override { return {}; }
    void push(const QByteArray &bytes, const QString &sessionId = QStringLiteral("s"))
    {
        if (out)
            out(OutputEvent{bytes, sessionId, std::nullopt, false});
    }

    std::function<void(const OutputEvent &)> out;
    std::function<void()> onInput;
    bool echo = false;
    int inputs = 0;
    QElapsedTimer inputTimer;
};

struct Pane
{
    std::shared_ptr<EchoLink> link = std::make_shared<EchoLink>();
    std::unique_ptr<TerminalPaneController> pane;
    TerminalView *view = nullptr;
};

struct Frames
{
    double fps = 0;
    double worstMs = 0;
    double meanMs = 0;
    double bytesPerSecond = 0;
    double cpuShare = 0;          // the UI thread's CPU time over the run's time
    double bytesPerCpuSecond = 0; // per second of the UI thread's CPU time
    std::vector<double> keyDelaysMs;
};

Frames run(QQuickWindow &window, std::vector<Pane> &panes, int count, const QByteArray &input, bool flood, int ms,
           bool keys)
{
    std::vector<double> frameMs;
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        frameMs.push_back(double(sinceFrame.nsecsElapsed()) / 1e6);
        sinceFrame.restart();
        if (!flood)
            for (int i = 0; i < count; ++i)
                panes[size_t(i)].view->update();
    });
    qsizetype at = 0;
    qsizetype written = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        // 16 KiB events, as output arrives from the network, until a few slices wait in each
        // pane: its queue never runs dry, so the pane's own pace is what is measured.
        for (int i = 0; i < count; ++i) {
            while (panes[size_t(i)].pane->queuedOutput() <= 4 * TerminalPaneController::kOutputSlice) {
                const qsizetype n = qMin<qsizetype>(16 * 1024, input.size() - at);
                panes[size_t(i)].link->push(input.mid(at, n));
                written += n;
                at = (at + n) % input.size();
            }
        }
    });
    Frames f;
    QElapsedTimer keyTimer;
    QTimer keyer;
    bool waiting = false;
    panes[0].link->onInput = [&] {
        if (waiting) {
            f.keyDelaysMs.push_back(double(keyTimer.nsecsElapsed()) / 1e6);
            waiting = false;
        }
    };
    QObject::connect(&keyer, &QTimer::timeout, [&] {
        if (waiting)
            return;
        waiting = true;
        keyTimer.start();
        QCoreApplication::postEvent(panes[0].view, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    });
    if (flood)
        writer.start(0);
    if (keys)
        keyer.start(37);
    QElapsedTimer clock;
    const double cpu = quenmar::bench::threadCpuSeconds();
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    writer.stop();
    keyer.stop();
    panes[0].link->onInput = {};
    QObject::disconnect(c);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpuSeconds = std::max(1e-9, quenmar::bench::threadCpuSeconds() - cpu);
    f.fps = double(frameMs.size()) / seconds;
    if (frameMs.size() > 2) {
        frameMs.erase(frameMs.begin()); // the first interval starts before the run
        f.worstMs = *std::max_element(frameMs.begin(), frameMs.end());
        double sum = 0;
        for (double x : frameMs)
            sum += x;
        f.meanMs = sum / double(frameMs.size());
    }
    qsizetype queued = 0;
    for (int i = 0; i < count; ++i)
        queued += panes[size_t(i)].pane->queuedOutput();
    f.bytesPerSecond = double(written - queued) / seconds; // what reached the models
    f.cpuShare = cpuSeconds / seconds;
    f.bytesPerCpuSecond = double(written - queued) / cpuSeconds;
    // Let queued output drain before the next run.
    while (std::any_of(panes.begin(), panes.end(), [](const Pane &p) { return p.pane->queuedOutput() > 0; }))
        QCoreApplication::processEvents();
    return f;
}

struct Keystrokes
{
    std::vector<double> withView;    // key event on the view to the frame after the echo
    std::vector<double> withoutView; // sendText to the model's changed()
};

// `count` keys through the view, each timed to the first frame swapped after the echo has
// changed the model, each beside a sendText timed to the echo's changed().
Keystrokes keystrokes(QQuickWindow &window, TerminalPaneController &pane, TerminalView *view, int count)
{
    Keystrokes k;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        bool echoed = false;
        bool done = false;
        auto changed = QObject::connect(pane.model(), &TerminalModel::changed, [&] { echoed = true; });
        auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
            if (echoed)
                done = true;
        });
        t.start();
        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        while (!done && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        k.withView.push_back(double(t.nsecsElapsed()) / 1e6);
        QObject::disconnect(swapped);

        echoed = false;
        t.restart();
        pane.model()->sendText(QStringLiteral("y"));
        while (!echoed && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        k.withoutView.push_back(double(t.nsecsElapsed()) / 1e6);
        QObject::disconnect(changed);
    }
    return k;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double p95(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QQuickWindow window;
    window.resize(1200, 720);
    std::vector<Pane> panes(4);
    for (int i = 0; i < 4; ++i) {
        Pane &p = panes[size_t(i)];
        p.pane = std::make_unique<TerminalPaneController>("m", "s", PaneConfig::pane(), Clock::system());
        p.pane->wire(p.link);
        p.view = new TerminalView(window.contentItem());
        p.view->setModel(p.pane->model());
        p.view->setController(p.pane->controller());
        p.view->setPosition(QPointF((i % 2) * 600, (i / 2) * 360));
        p.view->setSize({600, 360});
        QObject::connect(p.view, &TerminalView::fitChanged, p.pane.get(),
                         [&p] { p.pane->sizing()->viewSized(p.view->fitColumns(), p.view->fitRows()); });
    }
    window.show();
    while (!window.isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    panes[0].view->forceActiveFocus();

    const QByteArray input = ::bench::colouredLines(4 * 1024 * 1024);
    for (auto &p : panes)
        p.link->push(input.left(64 * 1024));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    std::printf("terminal panes, %dx%d cells each\n", panes[0].pane->model()->columns(),
                panes[0].pane->model()->rows());
    const Frames idle1 = run(window, panes, 1, input, false, 2000, false);
    const Frames flood1 = run(window, panes, 1, input, true, 3000, true);
    const Frames idle4 = run(window, panes, 4, input, false, 2000, false);
    const Frames flood4 = run(window, panes, 4, input, true, 3000, false);

    std::printf("%-30s %10s %14s %14s\n", "", "frames/s", "mean ms", "worst ms");
    std::printf("%-30s %10.1f %14.1f %14.1f\n", "1 pane, idle", idle1.fps, idle1.meanMs, idle1.worstMs);
    std::printf("%-30s %10.1f %14.1f %14.1f\n", "1 pane, flood", flood1.fps, flood1.meanMs, flood1.worstMs);
    std::printf("%-30s %10.1f %14.1f %14.1f\n", "4 panes, idle", idle4.fps, idle4.meanMs, idle4.worstMs);
    std::printf("%-30s %10.1f %14.1f %14.1f\n", "4 panes, flood", flood4.fps, flood4.meanMs, flood4.worstMs);
    std::printf("flood / idle frame rate: 1 pane %.2f, 4 panes %.2f\n", idle1.fps > 0 ? flood1.fps / idle1.fps : 0.0,
                idle4.fps > 0 ? flood4.fps / idle4.fps : 0.0);
    std::printf(
        "key -> sendInput during the flood: median %.2f ms, p95 %.2f ms (%zu keys) = %.2f / %.2f of the mean frame\n",
        median(flood1.keyDelaysMs), p95(flood1.keyDelaysMs), flood1.keyDelaysMs.size(),
        flood1.meanMs > 0 ? median(flood1.keyDelaysMs) / flood1.meanMs : 0.0,
        flood1.meanMs > 0 ? p95(flood1.keyDelaysMs) / flood1.meanMs : 0.0);

    const auto report = [](const char *path, const Keystrokes &k) {
        std::printf("keystroke to pixels (%s): median %.2f ms, p95 %.2f ms; without the view (sendText to changed): "
                    "median %.3f ms, p95 %.3f ms; ratio of medians %.1f\n",
                    path, median(k.withView), p95(k.withView), median(k.withoutView), p95(k.withoutView),
                    median(k.withoutView) > 0 ? median(k.withView) / median(k.withoutView) : 0.0);
    };
    Pane &p = panes[0];
    p.link->echo = true;
    report("local echo", keystrokes(window, *p.pane, p.view, 60));
    p.link->echo = false;

    // The same through the stand-in daemon: a shell on a pseudo-terminal behind the loopback
    // relay echoes the keys; the pane's view shows the live session.
    {
        quenmar::testing::StandinRig rig;
        const crypto::Device device = crypto::Device::fromSeed(crypto::randomBytes(32));
        InMemoryKeyValueStore pins;
        std::shared_ptr<TerminalSession> engine;
        if (rig.startService() && rig.addMachine(device))
            if (auto relay = rig.connectRelay())
                engine = std::make_shared<TerminalSession>(std::move(relay), rig.machineId(), device,
                                                           crypto::TofuStore(pins));
        const QString session = TerminalSession::newSessionId();
        std::unique_ptr<TerminalPaneController> live;
        if (engine) {
            QCoro::waitFor(engine->start(session, QString(), QString()));
            live = std::make_unique<TerminalPaneController>("m", session, PaneConfig::pane(), Clock::system());
            live->sizing()->viewSized(p.view->fitColumns(), p.view->fitRows());
            live->setFocused(true);
            live->wire(engineLink(engine));
            p.view->setModel(live->model());
            p.view->setController(live->controller());
            // The shell's prompt first, then a quiet moment.
            quenmar::testing::waitUntil([&] { return !live->model()->lines().join(QString()).trimmed().isEmpty(); });
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            report("stand-in daemon", keystrokes(window, *live, p.view, 60));
            p.view->setModel(p.pane->model());
            p.view->setController(p.pane->controller());
            live.reset();
            engine->dispose();
        } else {
            std::printf("keystroke to pixels (stand-in daemon): not measured, the stand-in did not start: %s\n",
                        qPrintable(rig.error()));
        }
    }

    // The model alone on the same input and chunks.
    double alonePerCpu = 0;
    const double aloneRate =
        ::bench::modelAloneRate(p.pane->model()->columns(), p.pane->model()->rows(), input, 2000, &alonePerCpu);
    std::printf("output through the pane and its view %.1f MB/s, model alone %.1f MB/s, ratio %.2f\n",
                flood1.bytesPerSecond / 1e6, aloneRate / 1e6, flood1.bytesPerSecond / aloneRate);
    std::printf(
        "per second of UI-thread CPU time (the UI thread ran %.0f%% of the flood, the model alone %.0f%% of its run): "
        "through the pane %.1f MB, model alone %.1f MB, ratio %.2f\n",
        flood1.cpuShare * 100, aloneRate / alonePerCpu * 100, flood1.bytesPerCpuSecond / 1e6, alonePerCpu / 1e6,
        flood1.bytesPerCpuSecond / alonePerCpu);
    return 0;
}
