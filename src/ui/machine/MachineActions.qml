import QtQuick
import Quenmar.Kit
import Quenmar.Machine
import Quenmar.Workspace

// showMachineActions: the machine's actions sheet, and what its rows lead to. The caller keeps
// `actions` (the handle whose toasts show while the caller lives) and hands the sheet's inputs.
Item {
    id: root
    property MachineActionsModel actions
    // The enrol panel's model for the next opening; a new one is made when none is given.
    property EnrollPanelModel enrollModel: null

    Connections {
        target: root.actions
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    WorkspaceSheets { id: workspaceSheets }

    // conn: a QzConn value; onNewSession: a function or null.
    function showMachineActions(context, conn, machineId, label, lastSeenMs, sessions, onNewSession) {
        return root.showMachineSheet(context, root.actions.sheet(conn, machineId, label, lastSeenMs, sessions,
                                                                 typeof onNewSession === "function"), onNewSession)
    }

    // The sheet for one opening's model (a MachineSheetModel); what each row leads to.
    function showMachineSheet(context, model, onNewSession) {
        const machineId = model.machineId
        const label = model.label
        const enroll = root.enrollModel ? root.enrollModel
                     : model.conn === QzConn.EnrollNeeded ? root.actions.enrollPanel() : null
        return QzSheets.showQzSheet(context, { title: model.title, body: String(Qt.resolvedUrl("MachineSheetBody.qml")),
                                               properties: { viewModel: model, enrollModel: enroll } }).then((r) => {
            if (!r)
                return
            if (r.action === "newSession")
                onNewSession()
            else if (r.action === "files")
                QzKit.qzOpenFiles(context, machineId)
            else if (r.action === "ports")
                root.showPortsSheet(context, machineId)
            else if (r.action === "workspaces")
                workspaceSheets.showWorkspacesSheet(context, root.actions.workspacesSheet(machineId))
            else if (r.action === "rename")
                root.actions.rename(machineId, label, r.label)
            else if (r.action === "retry")
                root.actions.retry(machineId)
            else if (r.action === "delete")
                QzSheets.showQzConfirmSheet(context, { title: "Delete machine", confirmLabel: "Delete", danger: true,
                                                       message: root.actions.deleteMessage(label) }).then((yes) => {
                    if (yes)
                        root.actions.remove(machineId)
                })
        })
    }

    function showPortsSheet(context, machineId) {
        const model = root.actions.portsSheet(machineId)
        return QzSheets.showQzSheet(context, { title: "Ports and previews", body: String(Qt.resolvedUrl("PortsBody.qml")),
                                               properties: { viewModel: model } })
    }

    // `model` is a new AddMachineModel for this opening.
    function showAddMachineSheet(context, model) {
        return QzSheets.showQzSheet(context, { title: "Add a machine", body: String(Qt.resolvedUrl("AddMachineBody.qml")),
                                               properties: { viewModel: model } })
    }
}
