// bench_console: the whole console against the stand-in, each figure beside a baseline from the
// same run. The application runs in this process as the entry point starts it (the router, the
// shell, the agents page, the machine view), on an in-memory store that holds the rig's token
// and the device its machines enrolled, in a 1280 x 800 window.
//
//   agents M S  M machines with S sessions each, 2 of them agents waiting for permission: the
//           time from the application's start until the agents page shows all waiting rows (its
//           list holds them all and shows the first; the list makes the rows in sight, the
//           others as they scroll in), split into start to the machine list, the network until
//           every session is known and the UI until every row shows; the time the window and
//           the application take to start before their first frame, the time to the first
//           frame on screen, and the longest stall of the UI thread after that frame;
//           the API's machine-list call alone (median of 10); resident memory on the page and
//           the items of the window then.
//   panes   one machine with 8 shells: resident memory on the agents page, and with one open
//           pane (Single) and with 8 (Grid, 4 columns) of the machine view, which the console
//           harness mounts over the application's state and window; then frames per second
//           while all 8 visible panes receive output, beside the same while one of them does,
//           with the output received but not yet shown when the loops are stopped and the
//           time until the panes showed all of it; one pane then eight in 5 rounds, the ratio
//           the median of the rounds'.
//           The output is a shell loop printing lines, through the daemon, the relay and the
//           panes; the stand-in and the shells run on processors of their own where there are
//           four or more (as they would run on other machines), at the lowest priority.
//
// Without an argument every part runs, each in a process of its own so that memory figures do
// not carry over: the agents page with 1 machine (the baseline), 20 machines and 50 machines
// of 20 sessions, then the panes; then each goal beside its figure, as ratios from this run.
// BENCH_CONSOLE_SHOT=<file.png> saves the window of the panes part. Needs OpenGL and the stand-in:
//   scripts/with-session.sh --xvfb build/benchmarks/console/bench_console [agents M S|panes]

#include "app/app_services.h"
#include "app/app_startup.h"
#include "core/account/auth_controller.h"
#include "core/api/api_client.h"
#include "core/appstate/app_providers.h"
#include "core/appstate/sync_providers.h"
#include "core/crypto/device.h"
#include "core/native/local_notifications.h"
#include "core/storage/key_value_store.h"
#include "core/termpane/terminal_pane_controller.h"
#include "ui/console/console_backend.h"
#include "ui/console/machine_view_parts.h"
#include "ui/console/machine_view_state.h"
#include "ui/kit/qz_appearance.h"
#include "ui/terminal/terminal_view.h"
#include "ui/view_model/keyed_list_model.h"

#include "common/heartbeat.h"
#include "support/standin/standin_rig.h"
#include "support/standin/test_authenticator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace quenmar;

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// VmRSS of this process in KiB, 0 when unreadable.
double residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// Runs the event loop until `done` holds or `ms` pass; whether it held.
// Runs the event loop until `done` (checked every 2 ms) or `ms` passed. The loop sleeps in
// between as the application's own would: processEvents with a time limit never waits for
// events, and spinning on it would keep a processor busy beside the one being measured.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > ms)
            loop.quit();
    });
    if (done())
        return true;
    check.start();
    loop.exec();
    return done();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

void collect(QQuickItem *item, const std::function<void(QQuickItem *)> &visit)
{
    if (!item)
        return;
    visit(item);
    for (QQuickItem *child : item->childItems())
        collect(child, visit);
}

QQuickItem *named(QQuickItem *root, const QString &name)
{
    QQuickItem *found = nullptr;
    collect(root, [&](QQuickItem *i) {
        if (!found && i->objectName() == name && i->isVisible())
            found = i;
    });
    return found;
}

// The waiting rows of the agents page: none until the page's list shows its first waiting row,
// then every one its list holds. The list makes only the rows in sight; the others are made as
// they scroll in. The list is looked up once and kept, so that counting walks little while the
// UI thread is measured.
class WaitingRows
{
public:
    explicit WaitingRows(QQuickItem *root) : m_root(root) {}
    int count()
    {
        if (!m_list)
            m_list = named(m_root, QStringLiteral("agents-page"));
        if (!m_list)
            return 0;
        bool shown = false;
        collect(m_list, [&](QQuickItem *i) {
            shown = shown || (i->isVisible() && i->objectName().startsWith(u"ask-") && i->objectName() != u"ask-field");
        });
        const auto *rows = qobject_cast<const ui::KeyedListModel *>(m_list->property("model").value<QObject *>());
        if (!shown || !rows)
            return 0;
        const int kind = rows->role("kind") - ui::KeyedListModel::KeyRole - 1;
        int asks = 0;
        for (const ui::KeyedListModel::Row &row : rows->rows())
            asks += row.values.value(kind).toString() == u"ask" ? 1 : 0;
        return asks;
    }

private:
    QQuickItem *m_root;
    QPointer<QQuickItem> m_list;
};

// Keeps the processes this one started (the stand-in's service and daemons, and through the
// daemons every session's shell) off the application's processors. In use they run on other
// machines; here eight shells printing without end, and the daemon and relay carrying their
// output, would otherwise take the processors from the application being measured, and more
// so with eight panes receiving than with one. With four processors or more the application
// keeps the first half and its peers get the rest (unless BENCH_CONSOLE_SHARE_CPUS is set);
// threads started later (the render threads) inherit the application's half. The peers also
// get the lowest priority. Returns how the processors were shared, for the report.
QString yieldToTheApplication()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &allowed))
            cpus.push_back(c);
    }
    cpu_set_t mine, theirs;
    CPU_ZERO(&mine);
    CPU_ZERO(&theirs);
    const bool split = cpus.size() >= 4 && !qEnvironmentVariableIsSet("BENCH_CONSOLE_SHARE_CPUS");
    for (size_t i = 0; i < cpus.size(); ++i)
        CPU_SET(cpus[i], i < cpus.size() / 2 ? &mine : &theirs);
    if (split)
        sched_setaffinity(0, sizeof mine, &mine);
    std::map<pid_t, pid_t> parents;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            parents[pid] = pid_t(rest.at(1).toInt());
    }
    const pid_t self = getpid();
    for (const auto &[pid, parent] : parents) {
        for (pid_t up = parent; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == self) {
                setpriority(PRIO_PROCESS, id_t(pid), 19);
                if (split) {
                    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
                    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                        sched_setaffinity(pid_t(task.toInt()), sizeof theirs, &theirs);
                }
                // A shell leads a session of its own, and with the kernel's automatic groups
                // each session is scheduled as a group beside the others: its nice value only
                // ranks it within its group. The group's own weight is lowered too.
                QFile group(QStringLiteral("/proc/%1/autogroup").arg(pid));
                if (group.open(QIODevice::WriteOnly))
                    group.write("19");
                break;
            }
        }
    }
    if (!split)
        return QStringLiteral("%1 processors shared with the stand-in and its shells (lowest priority)")
            .arg(cpus.size());
    return QStringLiteral("%1 processors for the application, %2 others for the stand-in and its shells")
        .arg(cpus.size() / 2)
        .arg(cpus.size() - cpus.size() / 2);
}

// A figure for the parent process, which sets the goals beside each other: "@ name value".
void figure(const char *name, double value)
{
    std::printf("@ %s %.3f\n", name, value);
}

std::vector<ui::TerminalView *> visibleTerminals(QQuickItem *root)
{
    std::vector<ui::TerminalView *> out;
    collect(root, [&](QQuickItem *i) {
        if (auto *v = qobject_cast<ui::TerminalView *>(i); v && v->isVisible() && v->width() > 0)
            out.push_back(v);
    });
    return out;
}

bool showsText(const ui::TerminalView *view)
{
    return view->model() && !view->model()->lines().join(QString()).trimmed().isEmpty();
}

// The application, started as the entry point starts it, signed in with the rig's token.
struct App
{
    App(const testing::StandinRig &rig, std::shared_ptr<KeyValueStore> store)
    {
        app::StartupOptions options;
        options.arguments = QStringList{QStringLiteral("quenmar"), QStringLiteral("--api-base"), rig.baseUrl()};
        options.environment = QProcessEnvironment();
        options.store = std::move(store);
        options.initNotifications =
            [](Clock &, std::chrono::milliseconds) -> QCoro::Task<std::unique_ptr<LocalNotificationSink>> {
            co_return std::make_unique<NoopNotificationSink>();
        };
        options.lifecycleSignals = false;
        view.resize(1280, 800);
        root = app::AppStartup::start(*view.engine(), nullptr, std::move(options));
        if (root) {
            root->setParentItem(view.contentItem());
            root->setSize(QSizeF(1280, 800));
        }
        view.show();
    }
    ~App() { delete root; }
    app::AppStartup *startup() const { return app::AppStartup::of(root); }

    QQuickView view;
    QQuickItem *root = nullptr;
};

struct Setup
{
    testing::StandinRig rig;
    std::shared_ptr<InMemoryKeyValueStore> store = std::make_shared<InMemoryKeyValueStore>();

    bool start(int machines, int sessions, int waiting)
    {
        const crypto::Device device = QCoro::waitFor(crypto::loadOrCreateDevice(*store));
        if (!rig.startService() || !rig.addFleet(device, machines, sessions, waiting)) {
            std::printf("the stand-in did not start: %s\n", qPrintable(rig.error()));
            return false;
        }
        // A passkey on the account, so that start-up goes to the console rather than to the
        // passkey enrolment.
        const standin::test::TestAuthenticator authenticator;
        const auto options = rig.post(QStringLiteral("/api/webauthn/register/options"), nlohmann::json::object());
        if (!options || !options->contains("challenge")) {
            std::printf("the stand-in gave no passkey options\n");
            return false;
        }
        const auto created =
            authenticator.create(QString::fromStdString((*options)["rpId"].get<std::string>()),
                                 QByteArray::fromStdString((*options)["challenge"].get<std::string>()), rig.baseUrl());
        const auto verified =
            rig.post(QStringLiteral("/api/webauthn/register/verify"),
                     {{"handle", (*options)["handle"]},
                      {"attestationObject", standin::test::b64url(created.attestationObject).toStdString()},
                      {"clientDataJSON", standin::test::b64url(created.clientDataJson).toStdString()},
                      {"label", "bench key"}});
        if (!verified) {
            std::printf("the stand-in refused the passkey\n");
            return false;
        }
        QCoro::waitFor(store->write(AuthController::kTokenKey, rig.token()));
        return true;
    }
};

int runAgents(int kMachines, int kSessions)
{
    constexpr int kWaiting = 2;
    Setup setup;
    if (!setup.start(kMachines, kSessions, kWaiting))
        return 1;

    // The machine-list call alone, as the application makes it.
    std::vector<double> calls;
    {
        ApiClient api(setup.rig.baseUrl());
        api.setToken(setup.rig.token());
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            const FleetListing listing = QCoro::waitFor(api.fleet());
            calls.push_back(double(t.nsecsElapsed()) / 1e6);
            if (listing.machines.size() != kMachines) {
                std::printf("the machine list has %d machines, not %d\n", int(listing.machines.size()), kMachines);
                return 1;
            }
        }
    }

    const int expected = kMachines * kWaiting;
    const int allSessions = kMachines * kSessions;
    bench::Heartbeat heartbeat(5);
    QElapsedTimer t;
    t.start();
    // The window and the application's start before its first frame (the OpenGL driver loads
    // here): one stretch before anything shows, told apart from the stalls of the fill.
    App app(setup.rig, setup.store);
    const double madeMs = double(t.nsecsElapsed()) / 1e6;
    heartbeat.start();
    // The fleet as the application's state holds it: when the machine list is known, and when
    // every session of every machine is (the network's part).
    double listMs = 0;
    double sessionsMs = 0;
    state::Subscription fleetWatch;
    auto watchFleet = [&] {
        if (fleetWatch.isActive() || !app.startup() || !app.startup()->services())
            return;
        fleetWatch = app.startup()->services()->container->listen(
            appstate::fleetProvider,
            [&](const FleetState &fleet) {
                const double now = double(t.nsecsElapsed()) / 1e6;
                if (listMs == 0 && fleet.machineList().size() >= kMachines)
                    listMs = now;
                int known = 0;
                for (const SessionMap &sessions : fleet.sessions)
                    known += int(sessions.size());
                if (sessionsMs == 0 && known >= allSessions && fleetAsking(fleet) >= expected)
                    sessionsMs = now;
            },
            state::Fire::Immediately);
    };
    // The first frame on screen ends the start-up: the stalls of the fill are those after it.
    double firstFrameMs = 0;
    QObject::connect(
        &app.view, &QQuickWindow::frameSwapped, &app.view,
        [&] {
            if (firstFrameMs == 0) {
                firstFrameMs = double(t.nsecsElapsed()) / 1e6;
                heartbeat.resetLongest();
            }
        },
        Qt::QueuedConnection);
    WaitingRows rows(app.view.contentItem());
    double firstMs = 0;
    if (!waitFor(
            [&] {
                watchFleet();
                const int shown = rows.count();
                if (shown > 0 && firstMs == 0)
                    firstMs = double(t.nsecsElapsed()) / 1e6;
                return shown >= expected;
            },
            300000)) {
        std::printf(
            "the agents page showed %d of %d waiting rows after %.0f s, at %s\n", rows.count(), expected,
            double(t.elapsed()) / 1000,
            qPrintable(app.startup() ? app.startup()->quenmarRouter().location() : QStringLiteral("(no start-up)")));
        return 1;
    }
    const double shownMs = double(t.nsecsElapsed()) / 1e6;
    const double stallMs = heartbeat.stop();
    std::printf("agents page, %d machines x %d sessions (%d waiting each)\n", kMachines, kSessions, kWaiting);
    std::printf("  start to the first waiting row     %10.1f ms\n", firstMs);
    std::printf("  start to all %4d waiting rows     %10.1f ms\n", expected, shownMs);
    std::printf("    start to the machine list        %10.1f ms\n", listMs);
    std::printf("    network until all sessions known %10.1f ms\n", sessionsMs - listMs);
    std::printf("    UI until all rows show           %10.1f ms\n", shownMs - sessionsMs);
    std::printf("  window and start-up, before a frame%10.1f ms\n", madeMs);
    std::printf("  start to the first frame on screen %10.1f ms\n", firstFrameMs);
    std::printf("  longest UI-thread stall of the fill%10.1f ms  (from %.0f ms after start)\n", stallMs,
                madeMs + heartbeat.longestAt());
    std::printf("  machine-list call alone (median)   %10.1f ms\n", median(calls));
    settle(1000);
    const double resident = residentKiB();
    std::printf("  resident memory on the page        %10.0f KiB\n", resident);
    int items = 0;
    collect(app.view.contentItem(), [&](QQuickItem *) { ++items; });
    std::printf("  items in the window                %10d\n", items);
    figure("rows_ms", shownMs);
    figure("stall_ms", stallMs);
    figure("resident_kib", resident);
    return 0;
}

struct Flood
{
    double fps = 0;
    double worstMs = 0;
    double updatesPerPane = 0; // model updates per second of each receiving pane
    double waitingKiB = 0;     // output received but not yet shown when the loops are stopped
    double catchUpMs = 0;      // from then until every pane showed all it received
};

// Frames of the window while the panes of `floods` print lines without end.
Flood framesWhile(QQuickView &view, const std::vector<termpane::TerminalPaneController *> &floods)
{
    const QString loop = QStringLiteral("i=0; while :; do i=$((i+1)); echo \"$i  the quick brown fox jumps over the "
                                        "lazy dog 0123456789 abcdefghij\"; done");
    for (auto *pane : floods)
        pane->launch(loop);
    settle(1500); // the loops run and output streams
    std::vector<double> frameMs;
    int updates = 0;
    std::vector<QMetaObject::Connection> counted;
    for (auto *pane : floods)
        counted.push_back(QObject::connect(pane->model(), &terminal::TerminalModel::changed, [&] { ++updates; }));
    QElapsedTimer since;
    since.start();
    auto c = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        frameMs.push_back(double(since.nsecsElapsed()) / 1e6);
        since.restart();
    });
    QElapsedTimer clock;
    clock.start();
    settle(4000);
    QObject::disconnect(c);
    for (const auto &u : counted)
        QObject::disconnect(u);
    Flood f;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    f.fps = double(frameMs.size()) / seconds;
    f.updatesPerPane = double(updates) / seconds / double(std::max<size_t>(1, floods.size()));
    if (frameMs.size() > 1)
        f.worstMs = *std::max_element(frameMs.begin() + 1, frameMs.end());
    auto waiting = [&] {
        qsizetype n = 0;
        for (auto *pane : floods)
            n += pane->queuedOutput();
        return n;
    };
    f.waitingKiB = double(waiting()) / 1024;
    for (auto *pane : floods)
        pane->model()->sendChar(U'c', terminal::TerminalModel::Ctrl);
    QElapsedTimer catchUp;
    catchUp.start();
    waitFor([&] { return waiting() == 0; }, 60000);
    f.catchUpMs = double(catchUp.nsecsElapsed()) / 1e6;
    settle(1500); // the loops stop
    return f;
}

// The machine view as the shell mounts it, over the application's own state: the console
// harness (the shell of this build does not place it yet). It covers the application's page.
struct MachineViewOnTop
{
    MachineViewOnTop(App &app, const QString &machine, const QString &session)
    {
        state::Container &container = *app.startup()->services()->container;
        backend = std::make_unique<ui::ConsoleBackend>(container, *container.read(appstate::clockProvider));
        controller = backend->makeMachineView();
        controller->setInputs(machine, session, false);
        parts = ui::makeMachineViewParts(container, controller.get());
        QQmlComponent component(app.view.engine());
        component.setData("import QtQuick\nimport Quenmar.Console\nMachineView {}\n", QUrl());
        QObject *made = component.createWithInitialProperties(
            {{"controller", QVariant::fromValue(controller.get())}, {"parts", QVariant::fromValue(parts.get())}});
        item.reset(qobject_cast<QQuickItem *>(made));
        if (!item) {
            delete made;
            std::printf("the machine view did not load: %s\n", qPrintable(component.errorString()));
            return;
        }
        item->setParentItem(app.view.contentItem());
        item->setSize(QSizeF(1280, 800));
        item->setZ(1);
        app.root->setVisible(false);
    }
    ~MachineViewOnTop()
    {
        item.reset();
        parts.reset();
        controller.reset();
    }

    std::unique_ptr<ui::ConsoleBackend> backend;
    std::unique_ptr<ui::MachineViewState> controller;
    std::unique_ptr<ui::MachineViewParts> parts;
    std::unique_ptr<QQuickItem> item;
};

int runPanes()
{
    constexpr int kPanes = 8;
    Setup setup;
    if (!setup.start(1, kPanes, 0))
        return 1;
    const QString processors = yieldToTheApplication();
    App app(setup.rig, setup.store);
    QQuickItem *content = app.view.contentItem();
    if (!waitFor([&] { return named(content, QStringLiteral("agents-sentence")) != nullptr; }, 60000)) {
        std::printf("the agents page did not show\n");
        return 1;
    }
    settle(1500);
    const double onAgents = residentKiB();

    MachineViewOnTop machineView(app, setup.rig.machineId(0), QStringLiteral("s-start1"));
    if (!machineView.item)
        return 1;
    ui::MachineViewState *controller = machineView.controller.get();
    if (controller->grid())
        controller->chooseView(QStringLiteral("single"));
    if (!waitFor(
            [&] {
                const auto views = visibleTerminals(content);
                return views.size() == 1 && showsText(views.front());
            },
            60000)) {
        std::printf("one pane did not show (%d terminals shown)\n", int(visibleTerminals(content).size()));
        if (qEnvironmentVariableIsSet("BENCH_CONSOLE_SHOT"))
            app.view.grabWindow().save(qEnvironmentVariable("BENCH_CONSOLE_SHOT"));
        return 1;
    }
    settle(1500);
    const double onePane = residentKiB();

    controller->chooseView(QStringLiteral("grid"));
    controller->chooseColumns(4);
    if (!waitFor(
            [&] {
                const auto views = visibleTerminals(content);
                return views.size() == size_t(kPanes) && std::all_of(views.begin(), views.end(), showsText);
            },
            60000)) {
        std::printf("the grid shows %d terminals, not %d\n", int(visibleTerminals(content).size()), kPanes);
        if (qEnvironmentVariableIsSet("BENCH_CONSOLE_SHOT"))
            app.view.grabWindow().save(qEnvironmentVariable("BENCH_CONSOLE_SHOT"));
        return 1;
    }
    settle(1500);
    const double eightPanes = residentKiB();
    if (qEnvironmentVariableIsSet("BENCH_CONSOLE_SHOT"))
        app.view.grabWindow().save(qEnvironmentVariable("BENCH_CONSOLE_SHOT"));

    std::printf("resident memory of the application\n");
    std::printf("  agents page            %10.0f KiB\n", onAgents);
    std::printf("  1 open pane            %10.0f KiB  (+%.0f)\n", onePane, onePane - onAgents);
    std::printf("  %d open panes (Grid)    %10.0f KiB  (+%.0f, %.0f per pane after the first)\n", kPanes, eightPanes,
                eightPanes - onAgents, (eightPanes - onePane) / (kPanes - 1));

    std::vector<termpane::TerminalPaneController *> panes;
    for (const QString &id : controller->allIds()) {
        if (auto *pane = controller->paneFor(id))
            panes.push_back(pane);
    }
    if (panes.size() != size_t(kPanes)) {
        std::printf("%d pane controllers, not %d\n", int(panes.size()), kPanes);
        return 1;
    }
    // One pane, then eight, in rounds: a change in the machine's load between two measurements
    // moves the ratio of one round, not the median of them.
    constexpr int kRounds = 5;
    std::printf("frames while panes of the grid receive output (%s), %d rounds\n", qPrintable(processors), kRounds);
    std::printf("  %-22s %9s %9s %13s %12s %11s\n", "", "frames/s", "worst ms", "updates/s/pane", "queued KiB",
                "catch-up ms");
    auto row = [](const char *what, const Flood &f) {
        std::printf("  %-22s %9.1f %9.1f %13.1f %12.0f %11.0f\n", what, f.fps, f.worstMs, f.updatesPerPane,
                    f.waitingKiB, f.catchUpMs);
    };
    std::vector<double> ratios;
    for (int round = 1; round <= kRounds; ++round) {
        const Flood one = framesWhile(app.view, {panes.front()});
        const Flood all = framesWhile(app.view, panes);
        const double ratio = one.fps > 0 ? all.fps / one.fps : 0.0;
        std::printf("  round %d (8 / 1: %.2f)\n", round, ratio);
        row("1 pane receiving", one);
        row("8 panes receiving", all);
        ratios.push_back(ratio);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("  8 / 1 frame rate: median %.2f (rounds from %.2f to %.2f)\n", median, ratios.front(), ratios.back());
    figure("fps_ratio", median);
    figure("per_pane_kib", (eightPanes - onePane) / (kPanes - 1));
    return 0;
}

// Runs one part in a process of its own, passing its output through; its figures by name.
std::map<std::string, double> runPart(const QStringList &args, bool &failed)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    std::map<std::string, double> figures;
    static const QRegularExpression line(QStringLiteral("^@ (\\S+) (\\S+)$"));
    for (const QByteArray &l : child.readAllStandardOutput().split('\n')) {
        const auto m = line.match(QString::fromUtf8(l));
        if (m.hasMatch())
            figures[m.captured(1).toStdString()] = m.captured(2).toDouble();
        else if (!l.isEmpty())
            std::printf("%s\n", l.constData());
    }
    failed = failed || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0;
    return figures;
}

void goal(const char *what, double value, const char *unit, const char *goal, bool met)
{
    std::printf("  %-58s %9.2f %-3s %-16s %s\n", what, value, unit, goal, met ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ui::QzAppearance::instance()->setReducedMotion(true);
    const QString part = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (part == u"agents")
        return runAgents(argc > 2 ? std::max(1, std::atoi(argv[2])) : 20,
                         argc > 3 ? std::max(2, std::atoi(argv[3])) : 10);
    if (part == u"panes")
        return runPanes();
    bool failed = false;
    auto one = runPart({QStringLiteral("agents"), QStringLiteral("1"), QStringLiteral("10")}, failed);
    auto twenty = runPart({QStringLiteral("agents"), QStringLiteral("20"), QStringLiteral("10")}, failed);
    auto fifty = runPart({QStringLiteral("agents"), QStringLiteral("50"), QStringLiteral("20")}, failed);
    auto panes = runPart({QStringLiteral("panes")}, failed);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("goals (ratios from this run)\n");
    const double r20 = ratio(twenty["rows_ms"], one["rows_ms"]);
    goal("all waiting rows, 20 machines / 1 machine", r20, "x", "<= 5", r20 > 0 && r20 <= 5);
    goal("all waiting rows, 20 machines", twenty["rows_ms"], "ms", "< 1000",
         twenty["rows_ms"] > 0 && twenty["rows_ms"] < 1000);
    const double r50 = ratio(fifty["rows_ms"], twenty["rows_ms"]);
    goal("all waiting rows, 50 machines x 20 sessions / 20 machines", r50, "x", "<= 2.5", r50 > 0 && r50 <= 2.5);
    goal("longest UI-thread stall, 20 machines", twenty["stall_ms"], "ms", "< 100", twenty["stall_ms"] < 100);
    goal("longest UI-thread stall, 50 machines", fifty["stall_ms"], "ms", "< 100", fifty["stall_ms"] < 100);
    const double mem = ratio(twenty["resident_kib"], one["resident_kib"]);
    goal("agents page memory, 20 machines / 1 machine", mem, "x", "<= 1.5", mem > 0 && mem <= 1.5);
    goal("8 panes' frame rate / 1 pane's", panes["fps_ratio"], "x", ">= 0.8", panes["fps_ratio"] >= 0.8);
    goal("memory per added pane", panes["per_pane_kib"] / 1024, "MB", "<= 8", panes["per_pane_kib"] / 1024 <= 8);
    return failed ? 1 : 0;
}
