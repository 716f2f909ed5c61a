pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Console
import Quenmar.Machine
import Quenmar.Sessions
import Quenmar.Settings
import Quenmar.Shell

// The desktop console at "/machines": the console shell around the agents, machines or
// settings page; an open machine's view or the pinned wall fill the window. The sheets the
// console asks for open here.
Rectangle {
    id: root

    required property ShellViewModel viewModel
    readonly property bool fullWindow: viewModel.machineView !== null || viewModel.pinnedWall !== null

    color: Qz.tokens.bg
    Component.onCompleted: viewModel.attachView(root)

    ConsoleShell {
        id: shell
        anchors.fill: parent
        visible: !root.fullWindow
        viewModel: root.viewModel
    }

    // The page of the place, inside the shell's page area.
    Item {
        parent: shell.pageArea
        anchors.fill: parent
        visible: !root.fullWindow

        AgentsPage {
            anchors.fill: parent
            visible: root.viewModel.deskPlace === "agents" && root.viewModel.agents !== null
            viewModel: root.viewModel
            onAddMachine: root.showAddMachine()
        }
        // The machines page is made while it is the place shown: hidden, its rows would be
        // built and kept for every machine of the fleet while the console starts.
        Repeater {
            model: root.viewModel.deskPlace === "machines" && root.viewModel.machinesPage !== null ? [root.viewModel] : []
            delegate: MachinesPage {
                required property ShellViewModel modelData
                anchors.fill: parent
                viewModel: modelData
                onAddMachine: root.showAddMachine()
                onMachineActions: (row) => root.showMachineActions(row)
            }
        }
        // The settings place: its page is made each time it is shown, with a new model that
        // loads afresh, and dropped when another place is shown.
        Repeater {
            model: root.viewModel.settings ? [root.viewModel.settings] : []
            delegate: Item {
                id: settingsPage
                required property SettingsController modelData
                objectName: "shell-settings"
                anchors.fill: parent
                QzMeasure {
                    id: settingsHead
                    width: parent.width
                    QzSentence {
                        x: 20
                        y: 20
                        width: parent.width - 40
                        text: "Settings"
                    }
                }
                SettingsScreen {
                    anchors.top: parent.top
                    anchors.topMargin: 72
                    anchors.bottom: parent.bottom
                    width: parent.width
                    embedded: true
                    viewModel: settingsPage.modelData
                }
            }
        }
    }

    // An open machine's view, or the pinned wall, fills the window. Each registers with the
    // page while it is mounted, so the menu commands reach it.
    Repeater {
        model: root.viewModel.machineView ? [root.viewModel.machineView] : []
        delegate: MachineView {
            id: machineView
            required property MachineViewState modelData
            anchors.fill: parent
            controller: machineView.modelData
            tools: root.viewModel.tools
            fontSize: root.viewModel.fontSize
            onBack: root.viewModel.back()
            onOpenPinned: root.viewModel.selectPlace("pinned")
            onJump: root.viewModel.goTo()
            // The machine view has its own "New session": its sheet offers none.
            onMachineActions: actionSheets.showMachineSheet(root, machineView.controller.actionsSheet(actionSheets.actions), null)
            onPorts: actionSheets.showPortsSheet(root, machineView.controller.machineId)
            Connections {
                target: machineView.controller
                function onToast(text) { QzSheets.showQzToast(machineView, text) }
            }
            // The parts live as long as the controller: set once, so the view never sees them
            // go before it does.
            Component.onCompleted: {
                machineView.parts = root.viewModel.machineParts
                root.viewModel.mountMachineView(machineView.modelData, true)
            }
            Component.onDestruction: if (root.viewModel) root.viewModel.mountMachineView(machineView.modelData, false)
        }
    }
    Repeater {
        model: root.viewModel.pinnedWall ? [root.viewModel.pinnedWall] : []
        delegate: PinnedView {
            id: wall
            required property PinnedViewState modelData
            anchors.fill: parent
            controller: wall.modelData
            tools: root.viewModel.tools
            fontSize: root.viewModel.fontSize
            onBack: root.viewModel.back()
            onJump: root.viewModel.goTo()
            onUnlock: root.unlockWorkspaces()
            onOpenSession: (machineId, sessionId) => root.viewModel.openMachineAt(machineId, sessionId)
            Connections {
                target: wall.controller
                function onToast(text) { QzSheets.showQzToast(wall, text) }
            }
            Component.onCompleted: root.viewModel.mountPinnedWall(wall.modelData, true)
            Component.onDestruction: if (root.viewModel) root.viewModel.mountPinnedWall(wall.modelData, false)
        }
    }
    // The session operations' confirmations and toasts while no view of the console (which
    // has its own) is mounted.
    Repeater {
        model: !root.fullWindow && root.viewModel.tools && root.viewModel.tools.operations
               ? [root.viewModel.tools.operations] : []
        delegate: SessionOps {
            id: shellOps
            required property SessionOperations modelData
            operations: shellOps.modelData
        }
    }

    // Named apart from the machine view's signals: inside the view's handlers a name the view
    // also has (machineActions, ports) would be the view's signal, not this object.
    MachineActions {
        id: actionSheets
        actions: root.viewModel.machineActions
    }

    function showAddMachine() {
        const model = root.viewModel.newAddMachine()
        if (model)
            actionSheets.showAddMachineSheet(root, model)
    }
    // The pinned wall's "Unlock": the unlock sheet of the workspaces' row.
    function unlockWorkspaces() {
        const row = unlocker.itemAt(0) as WorkspacesUnlockRow
        if (row)
            row.open()
    }
    Repeater {
        id: unlocker
        model: root.viewModel.unlockRow ? [root.viewModel.unlockRow] : []
        delegate: WorkspacesUnlockRow {
            id: unlockRow
            required property WorkspacesUnlockRowModel modelData
            visible: false
            viewModel: unlockRow.modelData
        }
    }
    function showMachineActions(row) {
        actionSheets.showMachineActions(root, row.conn, row.id, row.label, row.lastSeen, row.sessions,
                                         row.conn === QzConn.Connected ? () => root.viewModel.newSession(row.id) : null)
    }

    Connections {
        target: root.viewModel
        function onJumpRequested(model) { SessionSheets.showJumpSheet(root, model) }
        function onNewSessionRequested(model) { SessionSheets.showNewSessionSheet(root, model) }
        function onAddMachineRequested() { root.showAddMachine() }
    }
}
