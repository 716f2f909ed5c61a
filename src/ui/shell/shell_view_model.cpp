#include "ui/shell/shell_view_model.h"

#include "ui/chat/ask_models.h"
#include "ui/signin/sign_in_controllers.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QQmlEngine>
#include <QQuickWindow>

namespace quenmar::ui {

namespace {

// The open views' controllers once their shell has gone, and what their makers keep for them,
// deleted in that order.
class ViewLeftovers final : public QObject
{
public:
    // Owned by the application until the event loop deletes it: where no loop runs any more,
    // it goes with the application.
    ViewLeftovers(QList<QObject *> objects, std::shared_ptr<void> keep)
        : QObject(QCoreApplication::instance()), m_objects(std::move(objects)), m_keep(std::move(keep))
    {
    }
    ~ViewLeftovers() override
    {
        for (QObject *object : std::as_const(m_objects))
            delete object;
        m_keep.reset();
    }

private:
    QList<QObject *> m_objects;
    std::shared_ptr<void> m_keep;
};

} // namespace

ShellViewModel::ShellViewModel(std::shared_ptr<AuthController> auth, Navigator &navigator,
                               AuthController::BeforeLogout beforeLogout, MakeSettings makeSettings, QObject *parent)
    : ViewModel(parent), m_auth(std::move(auth)), m_navigator(navigator), m_beforeLogout(std::move(beforeLogout)),
      m_makeSettings(std::move(makeSettings))
{
}

ShellViewModel::~ShellViewModel()
{
    endWatches();
    if (m_controller)
        m_controller->setSurface(nullptr);
    // The open views may still be on screen: a repeater's delegates go through the event loop.
    // Their controllers and the tools they share go after them, the same way, and before what
    // their makers keep for them.
    QList<QObject *> open;
    for (QObject *object : std::initializer_list<QObject *>{m_machineParts, m_machineView, m_pinnedWall, m_tools}) {
        if (object) {
            object->setParent(nullptr);
            open << object;
        }
    }
    m_machineParts = nullptr;
    m_machineView = nullptr;
    m_pinnedWall = nullptr;
    m_tools = nullptr;
    if (!open.isEmpty() || m_keep)
        (new ViewLeftovers(std::move(open), std::move(m_keep)))->deleteLater();
    // The settings page may be torn down after this model; its model goes once the page has.
    if (m_settings)
        m_settings->deleteLater();
}

SettingsController *ShellViewModel::settings() const
{
    return m_settings;
}

void ShellViewModel::attachConsole(Console console)
{
    if (m_controller)
        return;
    m_controller = new DesktopShellController(std::move(console.seams), this);
    m_controller->setSurface(m_surface.get());
    m_tools = console.tools;
    if (m_tools)
        m_tools->setParent(this);
    m_makeMachineView = std::move(console.makeMachineView);
    m_makeMachineParts = std::move(console.makeMachineParts);
    m_makePinnedWall = std::move(console.makePinnedWall);
    m_keep = std::move(console.keep);
    connect(m_controller, &DesktopShellController::stateChanged, this, [this] {
        followViews();
        Q_EMIT deskChanged();
        Q_EMIT countsChanged();
    });
    m_agents = console.agents;
    if (m_agents) {
        m_agents->setParent(this);
        // A click on a waiting agent's question opens that session.
        if (m_agents->field()) {
            connect(m_agents->field(), &AskFieldModel::openSession, this,
                    [this](const QString &machine, const QString &session) { openMachineAt(machine, session); });
        }
    }
    m_machineActions = console.machineActions;
    if (m_machineActions)
        m_machineActions->setParent(this);
    m_makeAddMachine = std::move(console.makeAddMachine);
    for (QObject *adopted : {static_cast<QObject *>(console.staleBanner), static_cast<QObject *>(console.unlockRow)}) {
        if (adopted)
            adopted->setParent(this);
    }
    m_staleBanner = console.staleBanner;
    m_unlockRow = console.unlockRow;
    m_machinesPage = console.machines;
    if (m_machinesPage)
        m_machinesPage->setParent(this);
}

QString ShellViewModel::deskPlace() const
{
    return m_controller ? m_controller->state().place : deskPlaceOf(m_query.place);
}

QString ShellViewModel::openMachine() const
{
    return m_controller ? m_controller->state().machine.value_or(QString()) : QString();
}

QString ShellViewModel::openSession() const
{
    return m_controller ? m_controller->state().session.value_or(QString()) : QString();
}

bool ShellViewModel::filesOpen() const
{
    return m_controller && m_controller->state().files;
}

bool ShellViewModel::redStrip() const
{
    return quenmar::redStrip(m_waiting, m_machines, deskPlace());
}

void ShellViewModel::setCounts(int waiting, int pinnedCount, int connected, int machines)
{
    if (m_controller)
        m_controller->setWaiting(waiting);
    if (waiting == m_waiting && pinnedCount == m_pinnedCount && connected == m_connected && machines == m_machines)
        return;
    m_waiting = waiting;
    m_pinnedCount = pinnedCount;
    m_connected = connected;
    m_machines = machines;
    Q_EMIT countsChanged();
}

void ShellViewModel::setAccountEmail(const QString &email)
{
    if (email == m_accountEmail)
        return;
    m_accountEmail = email;
    Q_EMIT accountEmailChanged();
}

void ShellViewModel::selectPlace(const QString &place)
{
    if (m_controller)
        m_controller->go(DeskGo{place, {}, {}, {}});
}

void ShellViewModel::openMachineAt(const QString &machineId, const QString &sessionId)
{
    if (m_controller)
        m_controller->go(
            DeskGo{{}, machineId, sessionId.isEmpty() ? std::nullopt : std::optional<QString>(sessionId), {}});
}

void ShellViewModel::goTo()
{
    if (m_controller)
        m_controller->goTo();
}

void ShellViewModel::newSession(const QString &machineId)
{
    if (m_controller)
        m_controller->newSession(machineId.isEmpty() ? std::nullopt : std::optional<QString>(machineId));
}

void ShellViewModel::toggleTheme()
{
    if (m_controller)
        m_controller->run(DeskCommand::toggleTheme);
}

void ShellViewModel::attachView(QQuickItem *view)
{
    m_surface->setWindowItem(view);
}

void ShellViewModel::mountMachineView(MachineViewState *controller, bool mounted)
{
    m_surface->mountMachineView(controller, mounted);
}

void ShellViewModel::mountPinnedWall(PinnedViewState *controller, bool mounted)
{
    m_surface->mountPinnedWall(controller, mounted);
}

void ShellViewModel::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    Q_EMIT fontSizeChanged();
}

void ShellViewModel::followViews()
{
    if (!m_controller)
        return;
    const DeskState &state = m_controller->state();
    QList<QObject *> gone;
    bool changed = false;
    if (state.machine && m_makeMachineView) {
        if (!m_machineView) {
            m_machineView = m_makeMachineView().release();
            m_machineView->setParent(this);
            connect(m_machineView, &MachineViewState::sessionChanged, this, [this](const QString &id) {
                // The view's own choice: it is its input now, so only a later location moves it.
                if (m_viewInputs)
                    m_viewInputs->session = id;
                if (m_controller)
                    m_controller->sessionChanged(id);
            });
            if (m_makeMachineParts) {
                m_machineParts = m_makeMachineParts(m_machineView).release();
                if (m_machineParts)
                    m_machineParts->setParent(this);
            }
            changed = true;
        }
        // Only new inputs move the view: what the user chose in it stays otherwise.
        const ViewInputs inputs{*state.machine, state.session, state.files};
        if (inputs != m_viewInputs) {
            m_viewInputs = inputs;
            m_machineView->setInputs(inputs.machine, inputs.session, inputs.files);
        }
    } else if (m_machineView) {
        gone << m_machineParts << m_machineView;
        m_machineParts = nullptr;
        m_machineView = nullptr;
        m_viewInputs.reset();
        changed = true;
    }
    const bool wall = !state.machine && state.place == desk_place::pinned && m_makePinnedWall;
    if (wall && !m_pinnedWall) {
        m_pinnedWall = m_makePinnedWall().release();
        m_pinnedWall->setParent(this);
        m_pinnedWall->start();
        changed = true;
    } else if (!wall && m_pinnedWall) {
        gone << m_pinnedWall;
        m_pinnedWall = nullptr;
        changed = true;
    }
    if (changed)
        Q_EMIT viewsChanged();
    // After the views have let go of them.
    for (QObject *object : gone) {
        if (object)
            object->deleteLater();
    }
}

QString ShellViewModel::goToHint() const
{
    const ConsoleMenuItem *item = consoleMenuItem(DeskCommand::goTo);
    return item && !item->linux.isEmpty()
        ? QKeySequence(item->linux.first(), QKeySequence::PortableText).toString(QKeySequence::NativeText)
        : QString();
}

QObject *ShellViewModel::newAddMachine()
{
    QObject *model = m_makeAddMachine ? m_makeAddMachine() : nullptr;
    if (model)
        QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

void ShellViewModel::back()
{
    if (!m_controller)
        return;
    if (m_controller->state().machine)
        m_controller->go(DeskGo{});
    else
        m_controller->go(DeskGo{desk_place::agents, {}, {}, {}});
}

void ShellViewModel::setQuery(const DeskQuery &query)
{
    if (m_controller) {
        m_controller->start(query);
        followViews();
    }
    if (query == m_query)
        return;
    m_query = query;
    const bool settingsShown = query.place == QStringLiteral("settings") && !query.open;
    SettingsController *left = nullptr;
    if (!settingsShown && m_settings) {
        left = m_settings;
        m_settings = nullptr;
    } else if (settingsShown && !m_settings && m_makeSettings) {
        if (std::unique_ptr<SettingsController> made = m_makeSettings())
            m_settings = made.release();
    }
    Q_EMIT queryChanged();
    // The page of the place left goes with the change above; its model once the page has.
    if (left)
        left->deleteLater();
}

QString ShellViewModel::summary() const
{
    QStringList parts;
    const auto add = [&](const char *key, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            parts << QString::fromLatin1(key) + QLatin1Char(' ') + *value;
    };
    add("open", m_query.open);
    add("place", m_query.place);
    add("dock", m_query.dock);
    return parts.join(QStringLiteral(" \u00b7 "));
}

void ShellViewModel::signOut()
{
    if (m_signingOut)
        return;
    m_signingOut = true;
    signOutToLogin(QPointer<QObject>(this), m_auth, &m_navigator, m_beforeLogout);
}

} // namespace quenmar::ui
