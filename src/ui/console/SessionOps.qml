import QtQuick
import Quenmar.Kit
import Quenmar.Console
import Quenmar.Sessions

// The views' side of the session operations: the confirmation before a running session is
// closed (destructive: its button does not take the focus), the "New session" sheet, and the
// operations' toasts in the view's window.
Item {
    id: root
    required property SessionOperations operations
    visible: false
    property var _newSessionHost: null

    Connections {
        target: root.operations
        function onToast(text) { QzSheets.showQzToast(root, text) }
        function onNewSessionStarting() {
            if (root._newSessionHost)
                root._newSessionHost.close(undefined)
            root._newSessionHost = null
        }
    }

    function close(machineId, sessionId) {
        const ops = root.operations
        if (!ops.closeNeedsConfirm(machineId, sessionId)) {
            ops.close(machineId, sessionId, false)
            return
        }
        QzSheets.showQzConfirm(root, {
            title: ops.closeTitle(machineId, sessionId),
            message: ops.closeMessage(),
            confirmLabel: "Close session",
            danger: true
        }).then((ok) => { if (ok) ops.close(machineId, sessionId, true) })
    }

    function newSession(machineId) {
        const model = root.operations.newSessionSheet(machineId)
        if (!model)
            return
        SessionSheets.showNewSessionSheet(root, model)
        const layer = root.Window.window ? root.Window.window.contentItem : null
        if (!layer)
            return
        for (let i = layer.children.length - 1; i >= 0; --i) {
            if (layer.children[i].objectName === "qz-sheet-host") {
                root._newSessionHost = layer.children[i]
                break
            }
        }
    }
}
