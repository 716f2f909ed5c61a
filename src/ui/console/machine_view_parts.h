#pragma once

// What the console's views place around their panes, handed to MachineView and PinnedView:
// - ConsoleTools: the controls every view shares (the pane heads' chrome, the notification
//   bell, the background picker, the theme toggle, the backdrop, the session operations).
// - MachineViewParts: the controls of one machine view that belong to its machine (the
//   workspace tabs, the session list, the files dock, the fingerprint padlock, the vitals strip,
//   and the enrolment command while the machine asks for it). They are made
//   again when the view moves to another machine and fed from the view's controller on every
//   change of it: the tabs get the sessions and the shown workspace, the list the Single order
//   and the current session; what the user does in them goes back to the controller.
//
// UI thread. The parts own the models they made; the controller must outlive them.

#include "ui/console/console_chrome.h"
#include "ui/console/files_dock_model.h"
#include "ui/console/look_models.h"
#include "ui/console/machine_view_state.h"
#include "ui/console/session_operations.h"
#include "ui/console/workspace_tabs_model.h"
#include "ui/machine/machine_models.h"
#include "ui/sessions/vitals_strip_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;

namespace quenmar::ui {

class ConsoleTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ over the application's services.")
    Q_PROPERTY(quenmar::ui::PaneChrome *chrome READ chrome CONSTANT)
    Q_PROPERTY(quenmar::ui::NotifyControlsModel *notify READ notify CONSTANT)
    Q_PROPERTY(quenmar::ui::WallpaperPickerModel *wallpaperPicker READ wallpaperPicker CONSTANT)
    Q_PROPERTY(quenmar::ui::ThemeToggleModel *themeToggle READ themeToggle CONSTANT)
    Q_PROPERTY(quenmar::ui::ConsoleBackdropModel *backdrop READ backdrop CONSTANT)
    Q_PROPERTY(quenmar::ui::SessionOperations *operations READ operations CONSTANT)

public:
    struct Models
    {
        std::unique_ptr<PaneChrome> chrome;
        std::unique_ptr<NotifyControlsModel> notify;
        std::unique_ptr<WallpaperPickerModel> wallpaperPicker;
        std::unique_ptr<ThemeToggleModel> themeToggle;
        std::unique_ptr<ConsoleBackdropModel> backdrop;
        std::unique_ptr<SessionOperations> operations;
    };
    // Every model becomes a child; any may be missing (its control is left out).
    explicit ConsoleTools(Models models, QObject *parent = nullptr);

    PaneChrome *chrome() const { return m_chrome; }
    NotifyControlsModel *notify() const { return m_notify; }
    WallpaperPickerModel *wallpaperPicker() const { return m_picker; }
    ThemeToggleModel *themeToggle() const { return m_theme; }
    ConsoleBackdropModel *backdrop() const { return m_backdrop; }
    SessionOperations *operations() const { return m_operations; }

private:
    PaneChrome *m_chrome = nullptr;
    NotifyControlsModel *m_notify = nullptr;
    WallpaperPickerModel *m_picker = nullptr;
    ThemeToggleModel *m_theme = nullptr;
    ConsoleBackdropModel *m_backdrop = nullptr;
    SessionOperations *m_operations = nullptr;
};

// How the per-machine models are made; a missing maker leaves its control out.
struct MachinePartsMakers
{
    std::function<std::unique_ptr<WorkspaceTabsModel>(QString machineId)> tabs;
    std::function<std::unique_ptr<SessionListModel>(QString machineId)> sessionList;
    // `onClose` closes the dock (the view's toggleFiles).
    std::function<std::unique_ptr<FilesDockModel>(QString machineId, std::function<void()> onClose)> filesDock;
    std::function<std::unique_ptr<FingerprintModel>()> fingerprint;
    std::function<std::unique_ptr<VitalsStripModel>(QString machineId)> vitals;
    // This device's enrolment command; made the first time the machine asks for enrolment.
    std::function<std::unique_ptr<EnrollPanelModel>()> enrolPanel;
};

class MachineViewParts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ for a machine view.")
    Q_PROPERTY(quenmar::ui::WorkspaceTabsModel *tabs READ tabs NOTIFY partsChanged)
    Q_PROPERTY(quenmar::ui::SessionListModel *sessionList READ sessionList NOTIFY partsChanged)
    Q_PROPERTY(quenmar::ui::FilesDockModel *filesDock READ filesDock NOTIFY partsChanged)
    Q_PROPERTY(quenmar::ui::FingerprintModel *fingerprint READ fingerprint CONSTANT)
    Q_PROPERTY(quenmar::ui::VitalsStripModel *vitals READ vitals NOTIFY partsChanged)
    Q_PROPERTY(quenmar::ui::EnrollPanelModel *enrolPanel READ enrolPanel NOTIFY partsChanged)

public:
    MachineViewParts(MachineViewState *controller, MachinePartsMakers makers, QObject *parent = nullptr);
    ~MachineViewParts() override;

    WorkspaceTabsModel *tabs() const { return m_tabs.get(); }
    SessionListModel *sessionList() const { return m_list.get(); }
    FilesDockModel *filesDock() const { return m_dock.get(); }
    FingerprintModel *fingerprint() const { return m_fingerprint.get(); }
    VitalsStripModel *vitals() const { return m_vitals.get(); }
    EnrollPanelModel *enrolPanel() const { return m_enrol.get(); }
    QString machineId() const { return m_machineId; }

Q_SIGNALS:
    void partsChanged();

private:
    void follow();
    void remake();
    void feed();
    std::unique_ptr<FilesDockModel> makeDock();
    void followDock();

    QPointer<MachineViewState> m_controller;
    MachinePartsMakers m_makers;
    QString m_machineId;
    std::unique_ptr<WorkspaceTabsModel> m_tabs;
    std::unique_ptr<SessionListModel> m_list;
    std::unique_ptr<FilesDockModel> m_dock;
    std::unique_ptr<FingerprintModel> m_fingerprint;
    std::unique_ptr<VitalsStripModel> m_vitals;
    std::unique_ptr<EnrollPanelModel> m_enrol;
};

// Over the application's state container. `engine` serves the picture dialog when the
// container has no file chooser.
std::unique_ptr<ConsoleTools> makeConsoleTools(state::Container &container, QQmlEngine *engine = nullptr);
std::unique_ptr<MachineViewParts> makeMachineViewParts(state::Container &container, MachineViewState *controller);

} // namespace quenmar::ui
