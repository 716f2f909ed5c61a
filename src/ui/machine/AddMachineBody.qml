import QtQuick
import Quenmar.Kit
import Quenmar.Machine

// Pairing a new machine: the label, then the install and pairing commands.
Item {
    id: root
    property var sheet
    property AddMachineModel viewModel
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    Connections {
        target: root.viewModel
        function onCloseRequested() { root.sheet.close(true) }
    }

    Column {
        id: column
        x: 20
        width: parent.width - 40
        spacing: 14

        Column {
            visible: root.viewModel && !root.viewModel.paired
            width: parent.width
            spacing: 14
            QzField {
                objectName: "pair-label"
                width: parent.width
                label: "Machine label"
                hint: "macbook, buildbox, vps"
                mono: true
                autofocus: true
                onTextChanged: if (root.viewModel) root.viewModel.label = text
                onSubmitted: root.viewModel.create()
            }
            QzThemedButton {
                objectName: "pair-create"
                width: parent.width
                label: root.viewModel && root.viewModel.busy ? "" : "Create pairing code"
                actionable: root.viewModel && !root.viewModel.busy
                onPressed: root.viewModel.create()
                QzSpinner { anchors.centerIn: parent; size: 16; visible: root.viewModel && root.viewModel.busy }
            }
        }
        Column {
            visible: root.viewModel && root.viewModel.paired
            width: parent.width
            spacing: 12
            QzText { text: "Install the daemon if needed:"; size: 15 }
            QzMonoPanel {
                objectName: "pair-install"
                width: parent.width
                text: root.viewModel ? root.viewModel.installLine : ""
                selectable: true
                copyable: true
            }
            QzText { text: "Then pair it:"; size: 15 }
            QzMonoPanel {
                objectName: "pair-command"
                width: parent.width
                text: root.viewModel ? root.viewModel.command : ""
                selectable: true
                copyable: true
            }
            QzText { text: "Code expires in 15 minutes."; size: 14; color: root.Qz.tokens.fgSoft }
            QzThemedButton {
                objectName: "pair-done"
                width: parent.width
                label: "I\u2019ve paired \u2014 refresh"
                actionable: root.viewModel && !root.viewModel.busy
                onPressed: root.viewModel.done()
            }
        }
        QzErrorStrip {
            objectName: "pair-error"
            visible: root.viewModel && root.viewModel.error.length > 0
            width: parent.width
            message: root.viewModel ? root.viewModel.error : ""
        }
    }
}
