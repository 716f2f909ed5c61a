import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The body of the "New workspace" sheet: what the workspace is, its name and colour and, on an
// account without encrypted sync, the account password. The model decides when it can create.
Item {
    id: root
    property WorkspaceDialogModel viewModel
    objectName: "workspace-dialog"
    width: parent ? parent.width : 420
    implicitHeight: column.implicitHeight + 20

    Connections {
        target: root.viewModel
        function onCloseRequested() { QzSheets.closeSheet(root, true) }
    }

    Column {
        id: column
        x: 20
        width: root.width - 40
        spacing: 12
        QzText {
            objectName: "workspace-dialog-intro"
            width: parent.width
            text: root.viewModel ? root.viewModel.intro : ""
            size: 14
            lineFactor: 1.45
            wrapMode: Text.Wrap
            color: root.Qz.tokens.fgSoft
        }
        Row {
            width: parent.width
            spacing: 8
            Rectangle {
                width: 10; height: 10; radius: 5
                anchors.verticalCenter: parent.verticalCenter
                color: root.viewModel ? root.viewModel.color : "transparent"
            }
            QzInput {
                id: nameField
                objectName: "workspace-dialog-name"
                fixedWidth: parent.width - 18 - personal.width - work.width - 24
                hint: "name (e.g. Personal)"
                accessibleName: "Workspace name"
                autofocus: true
                text: root.viewModel ? root.viewModel.name : ""
                onEdited: (text) => root.viewModel.name = text
                onSubmitted: root.viewModel.confirm()
            }
            QzButton {
                id: personal
                small: true
                label: "Personal"
                anchors.verticalCenter: parent.verticalCenter
                onPressed: root.viewModel.name = "Personal"
            }
            QzButton {
                id: work
                small: true
                label: "Work"
                anchors.verticalCenter: parent.verticalCenter
                onPressed: root.viewModel.name = "Work"
            }
        }
        QzFieldName { text: "Colour" }
        WorkspaceSwatches {
            width: parent.width
            palette: root.viewModel ? root.viewModel.palette : []
            current: root.viewModel ? root.viewModel.color : ""
            onPicked: (color) => root.viewModel.color = color
        }
        QzInput {
            objectName: "workspace-dialog-password"
            visible: root.viewModel ? root.viewModel.setup : false
            fixedWidth: parent.width
            hint: "account password"
            accessibleName: "Account password"
            autofillHints: ["password"]
            obscure: true
            onEdited: (text) => root.viewModel.password = text
            onSubmitted: root.viewModel.confirm()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            QzButton {
                objectName: "workspace-dialog-cancel"
                label: "Cancel"
                onPressed: QzSheets.closeSheet(root, false)
            }
            QzButton {
                objectName: "workspace-dialog-create"
                kind: QzButton.Primary
                label: "Create"
                actionable: root.viewModel ? root.viewModel.canConfirm : false
                onPressed: root.viewModel.confirm()
            }
        }
    }
}
