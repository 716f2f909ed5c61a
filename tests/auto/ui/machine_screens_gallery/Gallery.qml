import QtQuick
import Quenmar.Kit
import Quenmar.Files
import Quenmar.Machine
import Quenmar.Workspace

// A desktop-sized page of an edition on which the test opens one screen or sheet.
Item {
    id: page
    property int edition: Qz.Light
    width: 900
    height: 700

    QzEdition {
        anchors.fill: parent
        edition: page.edition
        QzOn {
            anchors.fill: parent
            ground: Qz.Paper
            fill: true
            Item { id: slot; objectName: "slot"; anchors.fill: parent }
        }
    }

    MachineActions { id: machineActions }
    WorkspaceSheets { id: workspaceSheets }

    Component { id: filesComp; FilesScreen { anchors.fill: parent } }
    Component { id: previewComp; ImagePreview { anchors.fill: parent } }
    Component { id: machineComp; MachineScreen { anchors.fill: parent } }

    function showFiles(model) { filesComp.createObject(slot, { viewModel: model }) }
    function showPreview(model) { previewComp.createObject(slot, { viewModel: model }) }
    function showMachine(model) { machineComp.createObject(slot, { viewModel: model }) }
    function upload() { slot.children[0].upload() }
    function sheet(title, url, props) { QzSheets.showQzSheet(slot, { title: title, body: url, properties: props }) }
    function machineSheet(actions, enroll, conn, id, label, lastSeen, count) {
        machineActions.actions = actions
        machineActions.enrollModel = enroll
        machineActions.showMachineActions(slot, conn, id, label, lastSeen, count, function() {})
    }
    function workspaces(model) { workspaceSheets.showWorkspacesSheet(slot, model) }
    function createWorkspace(model) { workspaceSheets.showCreateWorkspaceSheet(slot, model) }
    function renameWorkspace(model) { workspaceSheets.showRenameWorkspaceSheet(slot, model) }
    function entrySheet() {
        const screen = slot.children[0]
        screen.entrySheet(screen.viewModel.entry(1), Qt.rect(0, 0, 10, 10))
    }
}
