import QtQuick
import Quenmar.Kit
import Quenmar.Workspace

// A workspace's new name.
Item {
    id: root
    property var sheet
    property WorkspaceRenameModel viewModel
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    Connections {
        target: root.viewModel
        function onCloseRequested() { root.sheet.close(true) }
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    Column {
        id: column
        x: 20
        width: parent.width - 40
        spacing: 14
        QzField {
            objectName: "rename-workspace-field"
            width: parent.width
            label: "Name"
            mono: true
            autofocus: true
            text: root.viewModel ? root.viewModel.name : ""
            onTextChanged: if (root.viewModel) root.viewModel.name = text
            onSubmitted: root.viewModel.save()
        }
        QzThemedButton {
            objectName: "rename-workspace-save"
            width: parent.width
            label: "Save"
            actionable: root.viewModel && !root.viewModel.busy
            onPressed: root.viewModel.save()
        }
    }
}
