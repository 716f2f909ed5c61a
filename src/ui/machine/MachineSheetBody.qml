pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Machine

// The status block for the connection state and the machine's action rows. Every row closes the
// sheet with its id; rename first asks for the new label over this sheet.
Item {
    id: root
    property var sheet
    property MachineSheetModel viewModel
    property EnrollPanelModel enrollModel
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 12

    function renameFirst() {
        QzSheets.showQzSheet(root, { title: "Rename machine", body: String(Qt.resolvedUrl("RenameMachineBody.qml")),
                                     properties: { initial: root.viewModel.label } }).then((label) => {
            root.sheet.close({ action: "rename", label: label })
        })
    }

    Column {
        id: column
        width: parent.width
        spacing: 0

        Column {
            objectName: "machine-status"
            x: 20
            width: parent.width - 40
            spacing: 12
            bottomPadding: 16

            QzSpinner { visible: root.viewModel.conn === QzConn.Connecting; size: 20 }
            Row {
                visible: root.viewModel.conn !== QzConn.Connecting
                spacing: 8
                QzDot {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.conn === QzConn.Connected || root.viewModel.conn === QzConn.Offline
                    filled: root.viewModel.conn === QzConn.Connected
                    color: root.viewModel.conn === QzConn.Connected ? root.Qz.tokens.ok : root.Qz.tokens.idle
                }
                QzIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.conn === QzConn.EnrollNeeded || root.viewModel.conn === QzConn.Error
                    name: root.viewModel.conn === QzConn.Error ? "alert-circle" : "warning"
                    size: 18; width: 18; height: 18
                    color: root.viewModel.conn === QzConn.Error ? root.Qz.tokens.dangerText : root.Qz.tokens.warn
                }
                QzText {
                    objectName: "machine-status-line"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.statusLine
                    size: 15
                    color: root.viewModel.conn === QzConn.Offline ? root.Qz.tokens.idle : root.Qz.tokens.fgSoft
                }
            }
            QzText {
                visible: root.viewModel.conn === QzConn.EnrollNeeded
                width: parent.width
                wrapMode: Text.Wrap
                size: 15
                color: root.Qz.tokens.fgSoft
                text: "This phone is not enrolled on the box yet. Run this once on the machine, then retry:"
            }
            EnrollPanel {
                visible: root.viewModel.conn === QzConn.EnrollNeeded
                width: parent.width
                viewModel: root.enrollModel
            }
            QzThemedButton {
                objectName: "machine-try-again"
                visible: root.viewModel.conn === QzConn.EnrollNeeded || root.viewModel.conn === QzConn.Error
                label: "Try again"
                onPressed: root.sheet.close({ action: "retry" })
            }
        }

        Repeater {
            model: root.viewModel.rows
            delegate: QzSheetAction {
                id: action
                required property var modelData
                objectName: "machine-action-" + action.modelData.id
                width: root.width
                icon: action.modelData.icon
                label: action.modelData.label
                danger: action.modelData.danger
                onTapped: action.modelData.id === "rename" ? root.renameFirst()
                                                           : root.sheet.close({ action: action.modelData.id })
            }
        }
    }
}
