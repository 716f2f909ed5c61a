import QtQuick
import Quenmar.Kit
import Quenmar.Machine
import Quenmar.Workspace

// showMachineActions: the machine's actions sheet, and what its rows lead to. The caller keeps
// `actions` (the handle whose toasts show while the caller lives) and hands the sheet's inputs.
Item {
    id: root
    property MachineActionsModel actions
    // Makes the enrol panel's model, the workspaces list's model (machine id) and opens files.
    property var enrollModel: null
    property var workspacesModel: null

    Connections {
        target: root.actions
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    WorkspaceSheets { id: workspaceSheets }

    // conn: a QzConn value; onNewSession: a function or null.
    function show(context, conn, machineId, label, lastSeenMs, sessions, onNewSession) {
        const model = root.actions.sheet(conn, machineId, label, lastSeenMs, sessions, typeof onNewSession === "function")
        return QzSheets.showQzSheet(context, { title: model.title, body: Qt.resolvedUrl("MachineSheetBody.qml").toString(),
                                               properties: { viewModel: model, enrollModel: root.enrollModel } }).then((r) => {
            if (!r)
                return
            if (r.action === "newSession")
                onNewSession()
            else if (r.action === "files")
                QzKit.openFiles(context, machineId)
            else if (r.action === "ports")
                root.showPorts(context, machineId)
            else if (r.action === "workspaces" && root.workspacesModel)
                workspaceSheets.showWorkspacesSheet(context, root.workspacesModel)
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

    function showPorts(context, machineId) {
        const model = root.actions.portsSheet(machineId)
        return QzSheets.showQzSheet(context, { title: "Ports and previews", body: Qt.resolvedUrl("PortsBody.qml").toString(),
                                               properties: { viewModel: model } })
    }
}
