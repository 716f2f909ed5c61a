pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Machine

// The machine's listening ports with their previews, the previews of ports that stopped
// listening, and a port typed by hand.
Item {
    id: root
    property var sheet
    property PortsSheetModel viewModel
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    Connections {
        target: root.viewModel
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    function submitManual() {
        if (root.viewModel.submitManual(manual.text))
            manual.text = ""
    }

    Column {
        id: column
        width: parent.width
        spacing: 10

        QzText {
            x: 20
            width: parent.width - 40
            wrapMode: Text.Wrap
            size: 14
            color: root.Qz.tokens.fgSoft
            text: "Preview traffic is relayed in the clear \u2014 not end-to-end encrypted. Anyone with the link reaches the port."
        }
        QzSpinner {
            visible: root.viewModel && root.viewModel.loading
            anchors.horizontalCenter: parent.horizontalCenter
            size: 20
        }
        QzText {
            objectName: "ports-none"
            visible: root.viewModel && root.viewModel.nothingListens
            x: 20
            size: 14
            color: root.Qz.tokens.fgSoft
            text: "No listening ports detected."
        }
        Column {
            width: parent.width
            Repeater {
                model: root.viewModel ? root.viewModel.rows : null
                delegate: PortRow {
                    id: portRow
                    required property string previewToken
                    width: root.width
                    onExpose: root.viewModel.expose(portRow.port, portRow.label)
                    onRevoke: root.viewModel.revoke(portRow.previewToken, portRow.port)
                    onCopy: (url) => root.viewModel.copyLink(url)
                }
            }
        }
        Row {
            x: 20
            width: parent.width - 40
            spacing: 12
            QzField {
                id: manual
                objectName: "ports-manual-field"
                width: parent.width - exposeManual.width - 12
                label: "Other port"
                hint: "3000"
                mono: true
                keyboardType: Qt.ImhDigitsOnly
                onSubmitted: root.submitManual()
            }
            QzThemedButton {
                id: exposeManual
                objectName: "ports-manual-expose"
                anchors.bottom: manual.bottom
                look: QzThemedButton.Outlined
                label: "Expose"
                actionable: root.viewModel && !root.viewModel.anyBusy
                onPressed: root.submitManual()
            }
        }
        QzErrorStrip {
            objectName: "ports-error"
            visible: root.viewModel && root.viewModel.error.length > 0
            x: 20
            width: parent.width - 40
            message: root.viewModel ? root.viewModel.error : ""
        }
    }
}
