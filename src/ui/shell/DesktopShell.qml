pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Machine
import Quenmar.Sessions
import Quenmar.Settings
import Quenmar.Shell

// The desktop console at "/machines": the console shell around the agents, machines or
// settings page; an open machine or the pinned wall fill the window. The sheets the console
// asks for open here.
Rectangle {
    id: root

    required property ShellViewModel viewModel
    readonly property bool fullWindow: viewModel.openMachine !== "" || viewModel.deskPlace === "pinned"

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
        MachinesPage {
            anchors.fill: parent
            visible: root.viewModel.deskPlace === "machines" && root.viewModel.machinesPage !== null
            viewModel: root.viewModel
            onAddMachine: root.showAddMachine()
            onMachineActions: (row) => root.showMachineActions(row)
        }
        // The settings place: its page is made the first time it is shown and kept.
        Repeater {
            model: root.viewModel.settingsPage ? [root.viewModel.settingsPage] : []
            delegate: Item {
                id: settingsPage
                required property SettingsController modelData
                objectName: "shell-settings"
                visible: !!root.viewModel.settings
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

    // The machine view and the pinned wall are not part of this build yet: say so plainly.
    Column {
        objectName: "shell-unavailable"
        visible: root.fullWindow
        anchors.centerIn: parent
        width: Math.min(440, root.width - 48)
        spacing: 20
        QzWordmark { size: 19 }
        QzText {
            width: parent.width
            wrapMode: Text.Wrap
            size: 16
            lineFactor: 1.45
            text: root.viewModel.openMachine !== ""
                  ? "The machine view is not available in this build."
                  : "The pinned wall is not available in this build."
        }
        QzThemedButton {
            objectName: "shell-back"
            look: QzThemedButton.Outlined
            label: "Back"
            Accessible.role: Accessible.Button
            Accessible.name: label
            onPressed: root.viewModel.back()
        }
    }

    MachineActions {
        id: machineActions
        actions: root.viewModel.machineActions
    }

    function showAddMachine() {
        const model = root.viewModel.newAddMachine()
        if (model)
            machineActions.showAddMachine(root, model)
    }
    function showMachineActions(row) {
        machineActions.show(root, row.conn, row.id, row.label, row.lastSeen, row.sessions,
                            row.conn === QzConn.Connected ? () => root.viewModel.newSession(row.id) : null)
    }

    Connections {
        target: root.viewModel
        function onJumpRequested(model) { SessionSheets.showJumpSheet(root, model) }
        function onNewSessionRequested(model) { SessionSheets.showNewSessionSheet(root, model) }
        function onAddMachineRequested() { root.showAddMachine() }
    }
}
