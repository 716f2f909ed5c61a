#pragma once

// The desktop console's page at "/machines": what the location asks to show (through its
// DesktopShellController, once the console is attached), the navigation column's counts and
// actions, the agents and machines pages' models, the account row, and the settings place,
// whose model is made when the place is first shown and kept while the page lives. Without
// an attached console (tests of sign-out) it still reads the location and signs out.
//
// The machine view's controller is made when a machine opens and kept while one is open (it
// moves to another machine in place); the pinned wall's lives while its place is shown. Their
// views register here while mounted, and the menu commands reach them through that.

#include "core/account/auth_controller.h"
#include "ui/console/machine_view_parts.h"
#include "ui/console/machine_view_state.h"
#include "ui/console/pinned_view_state.h"
#include "ui/kit/fleet_parts.h"
#include "ui/logic/desk_location.h"
#include "ui/logic/quenmar_router.h"
#include "ui/machine/machine_models.h"
#include "ui/sessions/jump_sheet_model.h"
#include "ui/sessions/new_session_model.h"
#include "ui/settings/settings_controller.h"
#include "ui/shell/console_pages.h"
#include "ui/shell/desk_views.h"
#include "ui/shell/desktop_shell_controller.h"
#include "ui/view_model/view_model.h"

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quenmar::ui {

class ShellViewModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to DesktopShell.")
    // The location's query values; empty when absent.
    Q_PROPERTY(QString open READ open NOTIFY queryChanged)
    Q_PROPERTY(QString place READ place NOTIFY queryChanged)
    Q_PROPERTY(QString dock READ dock NOTIFY queryChanged)
    // What the location asks to show, one line: "open m1|s1 · dock files", "place pinned".
    Q_PROPERTY(QString summary READ summary NOTIFY queryChanged)
    // The settings column's model while the settings place is shown; null otherwise. Each
    // showing of the place gets a new one, which loads afresh; leaving the place drops it.
    Q_PROPERTY(quenmar::ui::SettingsController *settings READ settings NOTIFY queryChanged)
    // The place shown ("agents", "machines", "pinned", "settings") and the open machine, if any.
    Q_PROPERTY(QString deskPlace READ deskPlace NOTIFY deskChanged)
    Q_PROPERTY(QString openMachine READ openMachine NOTIFY deskChanged)
    Q_PROPERTY(QString openSession READ openSession NOTIFY deskChanged)
    Q_PROPERTY(bool filesOpen READ filesOpen NOTIFY deskChanged)
    // The navigation column: waiting sessions, pins (-1 while not usable), whether "New
    // session" can run, and whether the strip is red.
    Q_PROPERTY(int waiting READ waiting NOTIFY countsChanged)
    Q_PROPERTY(int pinnedCount READ pinnedCount NOTIFY countsChanged)
    Q_PROPERTY(bool canNewSession READ canNewSession NOTIFY countsChanged)
    Q_PROPERTY(bool redStrip READ redStrip NOTIFY countsChanged)
    // The account row: the e-mail, empty while unknown.
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY accountEmailChanged)
    Q_PROPERTY(quenmar::ui::AgentsPageModel *agents READ agents CONSTANT)
    Q_PROPERTY(quenmar::ui::MachinesPageModel *machinesPage READ machinesPage CONSTANT)
    Q_PROPERTY(quenmar::ui::MachineActionsModel *machineActions READ machineActions CONSTANT)
    Q_PROPERTY(quenmar::ui::QzStaleBannerModel *staleBanner READ staleBanner CONSTANT)
    Q_PROPERTY(quenmar::ui::WorkspacesUnlockRowModel *unlockRow READ unlockRow CONSTANT)
    // The key hint of "Go to…", as this platform writes it.
    Q_PROPERTY(QString goToHint READ goToHint CONSTANT)
    // The open machine's view controller and its machine's controls; null without a machine.
    Q_PROPERTY(quenmar::ui::MachineViewState *machineView READ machineView NOTIFY viewsChanged)
    Q_PROPERTY(quenmar::ui::MachineViewParts *machineParts READ machineParts NOTIFY viewsChanged)
    // The pinned wall's controller while its place is shown; null otherwise.
    Q_PROPERTY(quenmar::ui::PinnedViewState *pinnedWall READ pinnedWall NOTIFY viewsChanged)
    // The controls the views share (null: the views go without them).
    Q_PROPERTY(quenmar::ui::ConsoleTools *tools READ tools CONSTANT)
    // The terminals' font size in points.
    Q_PROPERTY(double fontSize READ fontSize NOTIFY fontSizeChanged)

public:
    using MakeSettings = std::function<std::unique_ptr<SettingsController>()>;

    ShellViewModel(std::shared_ptr<AuthController> auth, Navigator &navigator,
                   AuthController::BeforeLogout beforeLogout, MakeSettings makeSettings = {},
                   QObject *parent = nullptr);
    ~ShellViewModel() override;

    SettingsController *settings() const;

    QString open() const { return m_query.open.value_or(QString()); }
    QString place() const { return m_query.place.value_or(QString()); }
    QString dock() const { return m_query.dock.value_or(QString()); }
    QString summary() const;
    DeskQuery query() const { return m_query; }
    // A new location on "/machines": the page stays and shows the new values.
    void setQuery(const DeskQuery &query);

    // Signs out (telling `beforeLogout` the old token first, in the background) and goes to
    // "/login", also when the store failed.
    Q_INVOKABLE void signOut();

    // The console behind the page: its controller's seams and the pages' models (adopted).
    // Called once, before the first setQuery.
    struct Console
    {
        DesktopShellSeams seams;
        AgentsPageModel *agents = nullptr;
        MachinesPageModel *machines = nullptr;
        // A new add-machine sheet model for each opening, and the machine actions' handle.
        std::function<QObject *()> makeAddMachine;
        MachineActionsModel *machineActions = nullptr;
        // The stale list's banner and the workspaces' unlock row (adopted).
        QzStaleBannerModel *staleBanner = nullptr;
        WorkspacesUnlockRowModel *unlockRow = nullptr;
        // The views' shared controls (adopted), and how their controllers are made; a missing
        // maker leaves its view out. `keep` is what the makers need, released after every
        // controller they made.
        ConsoleTools *tools = nullptr;
        std::function<std::unique_ptr<MachineViewState>()> makeMachineView;
        std::function<std::unique_ptr<MachineViewParts>(MachineViewState *)> makeMachineParts;
        std::function<std::unique_ptr<PinnedViewState>()> makePinnedWall;
        std::shared_ptr<void> keep;
    };
    void attachConsole(Console console);
    DesktopShellController *controller() const { return m_controller; }

    QString deskPlace() const;
    QString openMachine() const;
    QString openSession() const;
    bool filesOpen() const;
    int waiting() const { return m_waiting; }
    int pinnedCount() const { return m_pinnedCount; }
    bool canNewSession() const { return m_connected > 0; }
    bool redStrip() const;
    QString accountEmail() const { return m_accountEmail; }
    AgentsPageModel *agents() const { return m_agents; }
    MachinesPageModel *machinesPage() const { return m_machinesPage; }
    MachineActionsModel *machineActions() const { return m_machineActions; }
    QString goToHint() const;
    QzStaleBannerModel *staleBanner() const { return m_staleBanner; }
    WorkspacesUnlockRowModel *unlockRow() const { return m_unlockRow; }
    MachineViewState *machineView() const { return m_machineView; }
    MachineViewParts *machineParts() const { return m_machineParts; }
    PinnedViewState *pinnedWall() const { return m_pinnedWall; }
    ConsoleTools *tools() const { return m_tools; }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    // What the menu commands reach in the window.
    MountedViews *surface() const { return m_surface.get(); }

    // What the watched state says, fed by the application's factory (or a test).
    void setCounts(int waiting, int pinnedCount, int connected, int machines);
    void setAccountEmail(const QString &email);

    Q_INVOKABLE void selectPlace(const QString &place);
    Q_INVOKABLE void openMachineAt(const QString &machineId, const QString &sessionId = QString());
    Q_INVOKABLE void goTo();
    Q_INVOKABLE void newSession(const QString &machineId = QString());
    Q_INVOKABLE void toggleTheme();
    // The view that shows this page: its window's keyboard focus decides where copy and paste
    // go (a focused text field first).
    Q_INVOKABLE void attachView(QQuickItem *view);
    // A new model for the add-machine sheet (owned by the JavaScript engine), or null.
    Q_INVOKABLE QObject *newAddMachine();
    // Back from the machine view or the pinned wall.
    Q_INVOKABLE void back();
    // A view of the console made (true) or going (false), given by its controller.
    Q_INVOKABLE void mountMachineView(quenmar::ui::MachineViewState *controller, bool mounted);
    Q_INVOKABLE void mountPinnedWall(quenmar::ui::PinnedViewState *controller, bool mounted);

Q_SIGNALS:
    void queryChanged();
    void deskChanged();
    void countsChanged();
    void accountEmailChanged();
    void viewsChanged();
    void fontSizeChanged();
    // Sheets the console opens in its window; each model belongs to the JavaScript engine.
    void jumpRequested(quenmar::ui::JumpSheetModel *model);
    void newSessionRequested(quenmar::ui::NewSessionSheetModel *model);
    void addMachineRequested();

private:
    // Makes or lets go of the views' controllers for the state of the moment.
    void followViews();

    std::shared_ptr<AuthController> m_auth;
    Navigator &m_navigator;
    AuthController::BeforeLogout m_beforeLogout;
    DeskQuery m_query;
    MakeSettings m_makeSettings;
    SettingsController *m_settings = nullptr;
    bool m_signingOut = false;
    DesktopShellController *m_controller = nullptr;
    AgentsPageModel *m_agents = nullptr;
    MachinesPageModel *m_machinesPage = nullptr;
    MachineActionsModel *m_machineActions = nullptr;
    QzStaleBannerModel *m_staleBanner = nullptr;
    WorkspacesUnlockRowModel *m_unlockRow = nullptr;
    std::function<QObject *()> m_makeAddMachine;
    std::unique_ptr<MountedViews> m_surface = std::make_unique<MountedViews>();
    ConsoleTools *m_tools = nullptr;
    std::function<std::unique_ptr<MachineViewState>()> m_makeMachineView;
    std::function<std::unique_ptr<MachineViewParts>(MachineViewState *)> m_makeMachineParts;
    std::function<std::unique_ptr<PinnedViewState>()> m_makePinnedWall;
    std::shared_ptr<void> m_keep;
    MachineViewState *m_machineView = nullptr;
    MachineViewParts *m_machineParts = nullptr;
    PinnedViewState *m_pinnedWall = nullptr;
    // The machine view's inputs as last given.
    struct ViewInputs
    {
        QString machine;
        std::optional<QString> session;
        bool files = false;
        bool operator==(const ViewInputs &) const = default;
    };
    std::optional<ViewInputs> m_viewInputs;
    double m_fontSize = 13.0;
    int m_waiting = 0;
    int m_pinnedCount = -1;
    int m_connected = 0;
    int m_machines = 0;
    QString m_accountEmail;
};

} // namespace quenmar::ui
