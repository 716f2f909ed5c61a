pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit

// One port: number, process (or "not listening"), Expose or a spinner; then each of its previews
// with its link (a tap copies it) and "Revoke".
Item {
    id: root
    property var row: ({})
    signal expose()
    signal revoke(string token)
    signal copy(string url)
    implicitHeight: column.implicitHeight + 16

    Column {
        id: column
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 6
        Item {
            width: parent.width
            height: 36
            QzText {
                id: portText
                objectName: "port-number"
                width: 64
                anchors.verticalCenter: parent.verticalCenter
                text: String(root.row.port)
                mono: true
                size: 15
            }
            QzText {
                anchors.left: portText.right
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.row.listening ? root.row.label : "not listening"
                textFormat: Text.PlainText
                mono: true
                size: 14
                color: root.Qz.tokens.fgSoft
                elide: Text.ElideRight
            }
            Item {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(spinner.visible ? spinner.width : 0, exposeButton.visible ? exposeButton.width : 0)
                height: 34
                QzSpinner { id: spinner; anchors.centerIn: parent; visible: root.row.busy; size: 18 }
                QzThemedButton {
                    id: exposeButton
                    objectName: "port-expose"
                    anchors.right: parent.right
                    visible: !root.row.busy && root.row.canExpose
                    look: QzThemedButton.Outlined
                    label: "Expose"
                    onPressed: root.expose()
                }
            }
        }
        Repeater {
            model: root.row.previews
            delegate: Item {
                id: preview
                required property var modelData
                width: parent ? parent.width : 0
                height: 32
                Row {
                    visible: preview.modelData.linkable
                    anchors.left: parent.left
                    anchors.right: revokeButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    QzText {
                        objectName: "preview-url"
                        width: parent.width - 22
                        text: preview.modelData.url
                        textFormat: Text.PlainText
                        mono: true
                        size: 13
                        elide: Text.ElideRight
                    }
                    QzIcon { name: "copy"; size: 16; width: 16; height: 16; color: root.Qz.tokens.fgSoft }
                    MouseArea {
                        width: 1; height: 1 // the row's area below handles the tap
                    }
                }
                MouseArea {
                    visible: preview.modelData.linkable
                    anchors.left: parent.left
                    anchors.right: revokeButton.left
                    height: parent.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.copy(preview.modelData.url)
                }
                QzThemedButton {
                    id: revokeButton
                    objectName: "preview-revoke"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !root.row.busy
                    look: QzThemedButton.TextOnly
                    textColor: root.Qz.tokens.dangerText
                    label: "Revoke"
                    onPressed: root.revoke(preview.modelData.token)
                }
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; x: 20; width: parent.width - 40; height: 1; color: root.Qz.tokens.rule }
}
