#include "ui/console/machine_view_parts.h"

#include "core/appstate/app_providers.h"
#include "core/appstate/session_providers.h"
#include "ui/sessions/session_views.h"

namespace quenmar::ui {

namespace {

template<typename T>
T *adopt(std::unique_ptr<T> model, QObject *parent)
{
    T *raw = model.release();
    if (raw)
        raw->setParent(parent);
    return raw;
}

} // namespace

ConsoleTools::ConsoleTools(Models models, QObject *parent)
    : QObject(parent), m_chrome(adopt(std::move(models.chrome), this)), m_notify(adopt(std::move(models.notify), this)),
      m_picker(adopt(std::move(models.wallpaperPicker), this)), m_theme(adopt(std::move(models.themeToggle), this)),
      m_backdrop(adopt(std::move(models.backdrop), this)), m_operations(adopt(std::move(models.operations), this))
{
}

MachineViewParts::MachineViewParts(MachineViewState *controller, MachinePartsMakers makers, QObject *parent)
    : QObject(parent), m_controller(controller), m_makers(std::move(makers))
{
    if (m_makers.fingerprint)
        m_fingerprint = m_makers.fingerprint();
    connect(controller, &MachineViewState::changed, this, &MachineViewParts::follow);
    follow();
}

MachineViewParts::~MachineViewParts() = default;

void MachineViewParts::follow()
{
    if (!m_controller)
        return;
    if (m_controller->machineId() != m_machineId)
        remake();
    feed();
}

void MachineViewParts::remake()
{
    MachineViewState *c = m_controller;
    QPointer<MachineViewState> view(c);
    m_machineId = c->machineId();
    // The old machine's models go after the views have moved to the new ones.
    std::unique_ptr<WorkspaceTabsModel> oldTabs = std::move(m_tabs);
    std::unique_ptr<SessionListModel> oldList = std::move(m_list);
    std::unique_ptr<FilesDockModel> oldDock = std::move(m_dock);
    std::unique_ptr<VitalsStripModel> oldVitals = std::move(m_vitals);
    if (!m_machineId.isEmpty()) {
        if (m_makers.tabs) {
            m_tabs = m_makers.tabs(m_machineId);
            m_tabs->setHooks({[view](const QString &id) {
                                  if (view)
                                      view->selectWorkspace(id);
                              },
                              [view](const WorkspaceDoc &doc) {
                                  if (view)
                                      view->workspaceDeleted(doc);
                              }});
        }
        if (m_makers.sessionList) {
            m_list = m_makers.sessionList(m_machineId);
            connect(m_list.get(), &SessionListModel::showRequested, c, &MachineViewState::show);
            connect(m_list.get(), &SessionListModel::clearRequested, c, &MachineViewState::clearFinished);
        }
        if (c->filesOpen())
            m_dock = makeDock();
        if (m_makers.vitals)
            m_vitals = m_makers.vitals(m_machineId);
        if (m_fingerprint)
            m_fingerprint->setMachine(m_machineId);
    }
    Q_EMIT partsChanged();
    for (QObject *old : std::initializer_list<QObject *>{oldTabs.release(), oldList.release(), oldDock.release(),
                                                         oldVitals.release()}) {
        if (old)
            old->deleteLater();
    }
}

std::unique_ptr<FilesDockModel> MachineViewParts::makeDock()
{
    if (!m_makers.filesDock || m_machineId.isEmpty())
        return nullptr;
    QPointer<MachineViewState> view(m_controller);
    return m_makers.filesDock(m_machineId, [view] {
        if (view && view->filesOpen())
            view->toggleFiles();
    });
}

void MachineViewParts::followDock()
{
    // The dock's browser lives while the dock is open: made when it opens, with the listing as
    // the machine has it then, and gone when it closes, its toasts with it.
    const bool open = m_controller->filesOpen();
    if (open == bool(m_dock))
        return;
    std::unique_ptr<FilesDockModel> old = std::move(m_dock);
    if (open)
        m_dock = makeDock();
    if (!m_dock && !old)
        return;
    Q_EMIT partsChanged();
    // After the views have let go of it.
    if (old)
        old.release()->deleteLater();
}

void MachineViewParts::feed()
{
    followDock();
    const MachineViewState &c = *m_controller;
    if (m_tabs) {
        m_tabs->setSessions(c.allViews());
        m_tabs->setSelected(c.workspace());
    }
    if (m_list)
        m_list->setSessions(c.title(), c.visibleViews(), c.doc(), c.current());
    // The device key is read only once some machine asks for it; the command is the same for
    // every machine, so the panel stays.
    if (!m_enrol && c.enrolNeeded() && m_makers.enrolPanel) {
        m_enrol = m_makers.enrolPanel();
        Q_EMIT partsChanged();
    }
}

std::unique_ptr<ConsoleTools> makeConsoleTools(state::Container &container, QQmlEngine *engine)
{
    ConsoleTools::Models models;
    models.chrome = makePaneChrome(container);
    models.notify = makeNotifyControlsModel(container);
    models.wallpaperPicker = makeWallpaperPickerModel(container, engine);
    models.themeToggle = makeThemeToggleModel(container);
    models.backdrop = makeConsoleBackdropModel(container);
    models.operations = makeSessionOperations(container);
    return std::make_unique<ConsoleTools>(std::move(models));
}

std::unique_ptr<MachineViewParts> makeMachineViewParts(state::Container &container, MachineViewState *controller)
{
    state::Container *c = &container;
    auto asks = std::make_shared<AskStore>(*container.read(appstate::clockProvider),
                                           container.read(appstate::sessionInputQueueProvider));
    MachinePartsMakers makers;
    makers.tabs = [c](QString machineId) { return makeWorkspaceTabsModel(*c, machineId); };
    makers.sessionList = [c, asks](QString machineId) { return makeSessionListModel(*c, machineId, asks); };
    makers.filesDock = [c](QString machineId, std::function<void()> onClose) {
        return makeFilesDockModel(*c, machineId, std::move(onClose));
    };
    makers.fingerprint = [c] { return makeFingerprintModel(*c); };
    makers.vitals = [c](QString machineId) {
        // The listed machine (its daemon build), or one that stands for it while the list is out.
        Machine machine{machineId, machineId, std::nullopt, std::nullopt};
        const auto list = c->read(appstate::machinesProvider);
        if (list.hasValue()) {
            for (const Machine &m : list.value()->machines) {
                if (m.id == machineId)
                    machine = m;
            }
        }
        return makeVitalsStrip(*c, machine);
    };
    makers.enrolPanel = [c] { return makeEnrollPanelModel(*c); };
    return std::make_unique<MachineViewParts>(controller, std::move(makers));
}

} // namespace quenmar::ui
