#pragma once

// The desktop shell's page with its machine view and pinned wall made over fakes, for tests
// that mount the real DesktopShell: a machine feed and a wall feed the test pushes snapshots
// into, terminals wired to one recording link per machine, pasteboard and pickers that
// record, and operations that record what would reach the machines. Every call lands in
// `log` as one line: "start m1", "close m1/A", "input m1/A \x03", "view: pasteboard files",
// "wall: pick image", "wall: pick files".

#include "core/account/auth_controller.h"
#include "core/api/api_client.h"
#include "core/async/clock.h"
#include "core/storage/key_value_store.h"
#include "ui/console/machine_view_state.h"
#include "ui/console/pinned_view_state.h"
#include "ui/logic/console_prefs.h"
#include "ui/shell/shell_view_model.h"

#include "support/account_test_support.h"
#include "support/console_fakes.h"
#include "support/fake_pane_link.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace quenmar::testing {

// One recording link per machine; each input line names the session.
class RecordingSource final : public termpane::SessionSource
{
public:
    explicit RecordingSource(QStringList &log) : m_log(log) {}
    std::shared_ptr<void> watch(const QString &machineId, std::function<void(termpane::PaneLinkPtr)> onLink,
                                std::function<void(bool)>) override
    {
        auto &link = links[machineId];
        if (!link)
            link = std::make_shared<LoggingLink>(m_log, machineId);
        onLink(link);
        return nullptr;
    }

    // Logs input as "input <machine>/<session> <bytes>".
    class LoggingLink final : public termpane::PaneLink
    {
    public:
        LoggingLink(QStringList &log, QString machine) : m_log(log), m_machine(std::move(machine)) {}
        const void *engine() const override { return this; }
        QCoro::Task<void> attach(QString) override { co_return; }
        void detach(const QString &) override {}
        void resize(const QString &, int, int) override {}
        void focus(const QString &, int, int) override {}
        void sendInput(const QString &sessionId, const QByteArray &bytes) override
        {
            m_log << QStringLiteral("input %1/%2 %3").arg(m_machine, sessionId, termpane::testing::printable(bytes));
        }
        QCoro::Task<QString> uploadFile(QString, QByteArray, std::function<void(double)>, QString) override
        {
            co_return QString();
        }
        StreamSubscription watchOutput(QObject *, std::function<void(const OutputEvent &)> onEvent) override
        {
            const int id = ++m_next;
            m_outs.insert(id, std::move(onEvent));
            return StreamSubscription([this, id] { m_outs.remove(id); });
        }
        // Output of the machine, to every pane watching it.
        void out(const OutputEvent &event)
        {
            for (const auto &watcher : QHash<int, std::function<void(const OutputEvent &)>>(m_outs))
                watcher(event);
        }
        StreamSubscription watchSecurity(QObject *, std::function<void()>) override
        {
            return StreamSubscription([] {});
        }

    private:
        QStringList &m_log;
        QString m_machine;
        QHash<int, std::function<void(const OutputEvent &)>> m_outs;
        int m_next = 0;
    };

    QHash<QString, std::shared_ptr<LoggingLink>> links;

private:
    QStringList &m_log;
};

class FakeWallFeed final : public ui::WallFeed
{
public:
    std::shared_ptr<void> watch(std::function<void(const ui::WallSnapshot &)> onChange) override
    {
        auto entry = std::make_shared<std::function<void(const ui::WallSnapshot &)>>(std::move(onChange));
        m_watcher = entry;
        (*entry)(snap);
        return entry;
    }
    void push(const ui::WallSnapshot &next)
    {
        snap = next;
        if (auto e = m_watcher.lock())
            (*e)(snap);
    }
    ui::WallSnapshot snap;

private:
    std::weak_ptr<std::function<void(const ui::WallSnapshot &)>> m_watcher;
};

struct Navigation final : Navigator
{
    QStringList went;
    void go(const QString &location) override { went << location; }
};

// The page and the fakes behind its views. The test adds what else the console needs to
// `console` (seams, pages) before attach().
struct ShellViewsRig
{
    QStringList log;
    ManualClock clock;
    FakeFeed feed;
    FakeWallFeed wallFeed;
    InMemoryKeyValueStore prefsStore;
    ConsolePrefs prefs{prefsStore};
    std::shared_ptr<RecordingSource> source = std::make_shared<RecordingSource>(log);
    // What a new terminal's start answers.
    std::optional<QString> nextShell;

    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9"));
    InMemoryKeyValueStore store;
    RecordingPasskeyPlatform platform;
    PlatformPasskeyAuthenticator passkeys{platform};
    std::shared_ptr<AuthController> auth = std::make_shared<AuthController>(*api, passkeys, store);
    Navigation nav;
    std::unique_ptr<ui::ShellViewModel> page =
        std::make_unique<ui::ShellViewModel>(auth, nav, AuthController::BeforeLogout{});
    ui::ShellViewModel::Console console;

    termpane::PaneServices paneServices(const QString &who)
    {
        termpane::PaneServices s;
        s.clipboardFiles = [this, who]() -> QCoro::Task<QStringList> {
            log << who + QStringLiteral(": pasteboard files");
            co_return QStringList();
        };
        s.clipboardImage = []() -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
        s.clipboardText = [] { return QString(); };
        s.setClipboardText = [this, who](const QString &text) { log << who + QStringLiteral(": copied ") + text; };
        s.pickImage = [this, who](media::AttachSource) -> QCoro::Task<std::optional<QByteArray>> {
            log << who + QStringLiteral(": pick image");
            co_return std::nullopt;
        };
        s.pickFiles = [this, who]() -> QCoro::Task<QList<media::UploadItem>> {
            log << who + QStringLiteral(": pick files");
            co_return QList<media::UploadItem>();
        };
        return s;
    }

    std::unique_ptr<ui::MachineViewState> makeMachineView()
    {
        ui::MachineViewServices s;
        s.startShell = [this](QString machine, QString) -> QCoro::Task<std::optional<QString>> {
            log << QStringLiteral("start ") + machine;
            co_return nextShell;
        };
        s.close = [this](QString machine, SessionViewPtr view) -> QCoro::Task<bool> {
            log << QStringLiteral("close %1/%2").arg(machine, view->id());
            co_return true;
        };
        auto registry = std::make_unique<termpane::PaneRegistry>(clock, source, paneServices(QStringLiteral("view")));
        return std::make_unique<ui::MachineViewState>(clock, feed, prefs, std::move(s), std::move(registry));
    }

    std::unique_ptr<ui::PinnedViewState> makePinnedWall()
    {
        auto registry = std::make_unique<termpane::PaneRegistry>(clock, source, paneServices(QStringLiteral("wall")));
        return std::make_unique<ui::PinnedViewState>(wallFeed, prefs, ui::PinnedWallServices{}, std::move(registry));
    }

    // The views' makers go to the page with the console.
    void attach()
    {
        console.makeMachineView = [this] { return makeMachineView(); };
        console.makePinnedWall = [this] { return makePinnedWall(); };
        page->attachConsole(std::move(console));
    }

    // Machine m1 ("box") with sessions written as in snapshot(); m2 ("lab") with `wall` and
    // those of them pinned.
    void feedMachines(const QString &m1Sessions, const QString &pinnedOnM2 = QString())
    {
        feed.push(QStringLiteral("m1"), snapshot(m1Sessions, clock.nowMs()));
        ui::WallSnapshot wall;
        ui::MachineSnapshot lab = snapshot(pinnedOnM2, clock.nowMs());
        lab.machine = Machine{QStringLiteral("m2"), QStringLiteral("lab"), clock.nowMs(), std::nullopt};
        wall.fleet.machines = fetchedMachines({*lab.machine});
        wall.fleet.conn.insert(QStringLiteral("m2"), MachineConn::connected);
        wall.fleet.sessions.insert(QStringLiteral("m2"), lab.sessions);
        PinnedState pins;
        pins.usable = true;
        for (const SessionViewPtr &v : lab.sessions.views())
            pins.doc.pins.append(Pin{QStringLiteral("m2"), v->id()});
        wall.pins = pins;
        wallFeed.push(wall);
    }
};

} // namespace quenmar::testing
