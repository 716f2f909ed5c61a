#include "ui/shell/shell_view_model.h"

#include "ui/signin/sign_in_controllers.h"

#include <QKeySequence>
#include <QQmlEngine>
#include <QQuickWindow>

namespace quenmar::ui {

namespace {

// The window around the console: a focused text field or area takes copy and paste. The
// machine view and the pinned wall are not mounted by this page.
class WindowSurface final : public DeskSurface
{
public:
    explicit WindowSurface(QQuickItem *view) : m_view(view) {}
    DeskMachineView *machineView() override { return nullptr; }
    DeskPane *pinnedPane() override { return nullptr; }
    bool textInputFocused() override { return focusedText() != nullptr; }
    bool sheetOpen() override { return false; }
    void copyText() override { call("copy"); }
    void pasteText() override { call("paste"); }

private:
    QQuickItem *focusedText() const
    {
        QQuickWindow *window = m_view ? m_view->window() : nullptr;
        QQuickItem *item = window ? window->activeFocusItem() : nullptr;
        return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) ? item : nullptr;
    }
    void call(const char *method)
    {
        if (QQuickItem *item = focusedText())
            QMetaObject::invokeMethod(item, method);
    }

    QPointer<QQuickItem> m_view;
};

} // namespace

ShellViewModel::ShellViewModel(std::shared_ptr<AuthController> auth, Navigator &navigator,
                               AuthController::BeforeLogout beforeLogout, MakeSettings makeSettings, QObject *parent)
    : ViewModel(parent),
      m_auth(std::move(auth)),
      m_navigator(navigator),
      m_beforeLogout(std::move(beforeLogout)),
      m_makeSettings(std::move(makeSettings))
{
}

ShellViewModel::~ShellViewModel()
{
    endWatches();
    if (m_controller)
        m_controller->setSurface(nullptr);
    // The settings page may be torn down after this model; its model goes once the page has.
    if (m_settings)
        m_settings->deleteLater();
}

SettingsController *ShellViewModel::settings() const
{
    return m_query.place == QStringLiteral("settings") && !m_query.open ? m_settings : nullptr;
}

void ShellViewModel::attachConsole(Console console)
{
    if (m_controller)
        return;
    m_controller = new DesktopShellController(std::move(console.seams), this);
    connect(m_controller, &DesktopShellController::stateChanged, this, [this] {
        Q_EMIT deskChanged();
        Q_EMIT countsChanged();
    });
    m_agents = console.agents;
    if (m_agents)
        m_agents->setParent(this);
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
        m_controller->go(DeskGo{{}, machineId, sessionId.isEmpty() ? std::nullopt : std::optional<QString>(sessionId), {}});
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
    if (!m_controller || !view)
        return;
    m_surface = std::make_unique<WindowSurface>(view);
    m_controller->setSurface(m_surface.get());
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
    if (m_controller)
        m_controller->start(query);
    if (query == m_query)
        return;
    m_query = query;
    if (!m_settings && m_makeSettings && query.place == QStringLiteral("settings") && !query.open) {
        if (std::unique_ptr<SettingsController> made = m_makeSettings()) {
            m_settings = made.release();
        }
    }
    Q_EMIT queryChanged();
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
