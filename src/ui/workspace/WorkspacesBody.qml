pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Workspace

// The workspaces of one machine, or why they cannot be listed with the way forward.
Item {
    id: root
    property var sheet
    property WorkspacesListModel viewModel
    property WorkspaceSheets launcher
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 12

    Connections {
        target: root.viewModel
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    function unlock() {
        root.launcher.showUnlockWorkspacesSheet(root, root.viewModel.unlockSheet()).then((ok) => root.viewModel.unlockClosed(ok))
    }

    function actionsFor(workspaceId, workspaceName) {
        QzSheets.showQzSheet(root, { title: workspaceName, body: String(Qt.resolvedUrl("WorkspaceActionsBody.qml")) }).then((a) => {
            if (a === "rename")
                root.launcher.showRenameWorkspaceSheet(root, root.viewModel.renameSheet(workspaceId))
            else if (a === "delete")
                QzSheets.showQzConfirmSheet(root, { title: "Delete this workspace?", confirmLabel: "Delete", danger: true,
                                                    message: "Sessions stay running and become unassigned." }).then((yes) => {
                    if (yes)
                        root.viewModel.remove(workspaceId)
                })
        })
    }

    Column {
        id: column
        width: parent.width
        spacing: 0

        Column {
            objectName: "workspaces-blocked"
            visible: root.viewModel && root.viewModel.mode !== "list"
            x: 20
            width: parent.width - 40
            spacing: 14
            QzText {
                width: parent.width
                wrapMode: Text.Wrap
                size: 15
                lineFactor: 1.4
                color: root.Qz.tokens.fgSoft
                text: !root.viewModel ? "" : root.viewModel.mode === "failed" ? root.viewModel.failureLine
                    : root.viewModel.mode === "unreadable"
                      ? "These workspaces were encrypted with a different key \u2014 this device can\u2019t read them. Unlock with your account password to get back in step."
                      : "Workspace names are encrypted under your account password. Unlock them to manage them here."
            }
            QzThemedButton {
                objectName: "workspaces-blocked-action"
                label: root.viewModel && root.viewModel.mode === "failed" ? "Try again" : "Unlock workspaces"
                onPressed: root.viewModel.mode === "failed" ? root.viewModel.retry() : root.unlock()
            }
            Item { width: 1; height: 8 }
        }

        Column {
            visible: root.viewModel && root.viewModel.mode === "list"
            width: parent.width
            QzText {
                objectName: "workspaces-none"
                visible: root.viewModel && root.viewModel.rows.count === 0
                x: 20
                width: parent.width - 40
                height: implicitHeight + 14
                wrapMode: Text.Wrap
                size: 15
                color: root.Qz.tokens.fgSoft
                text: "No workspaces yet \u2014 group this machine\u2019s agents into as many as you like."
            }
            Repeater {
                model: root.viewModel ? root.viewModel.rows : null
                delegate: Item {
                    id: wsRow
                    required property string key
                    required property string workspaceName
                    required property string workspaceColor
                    width: root.width
                    height: action.height
                    QzSheetAction {
                        id: action
                        objectName: "workspace-row"
                        width: parent.width
                        icon: "folder"
                        label: ""
                        onTapped: root.actionsFor(wsRow.key, wsRow.workspaceName)
                    }
                    Row {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10; height: 10; radius: 2
                            color: QzWorkspaceColor.of(wsRow.workspaceColor, root.Qz.tokens.fgFaint)
                        }
                        QzText {
                            width: column.width - 100
                            text: wsRow.workspaceName
                            textFormat: Text.PlainText
                            size: 17
                            weight: 600
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            QzSheetAction {
                objectName: "workspaces-new"
                width: parent.width
                icon: "plus"
                label: "New workspace"
                onTapped: root.sheet.close("new")
            }
        }
    }
}
