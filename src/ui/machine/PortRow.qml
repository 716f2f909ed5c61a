import QtQuick
import Quenmar.Kit

// One port: number, process (or "not listening"), then a spinner while busy, else "Expose"
// without a preview and "Revoke" with one; with a preview, its link on a second line (a tap
// copies it).
Item {
    id: root
    // One row of the ports sheet's list, by role.
    required property int port
    required property string label
    required property bool listening
    required property bool busy
    required property bool hasPreview
    required property string previewUrl
    required property bool previewLinkable
    signal expose()
    signal revoke()
    signal copy(string url)
    implicitHeight: column.implicitHeight + 16

    Column {
        id: column
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 2
        Item {
            width: parent.width
            height: 36
            QzText {
                id: portText
                objectName: "port-number"
                width: 64
                anchors.verticalCenter: parent.verticalCenter
                text: String(root.port)
                mono: true
                size: 15
            }
            QzText {
                anchors.left: portText.right
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.listening ? root.label : "not listening"
                mono: true
                size: 14
                color: root.Qz.tokens.fgSoft
                elide: Text.ElideRight
            }
            Item {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: root.busy ? spinner.width
                     : root.hasPreview ? revokeButton.width : exposeButton.width
                height: 34
                QzSpinner { id: spinner; anchors.centerIn: parent; visible: root.busy; size: 18 }
                QzThemedButton {
                    id: exposeButton
                    objectName: "port-expose"
                    anchors.right: parent.right
                    visible: !root.busy && !root.hasPreview
                    look: QzThemedButton.Outlined
                    label: "Expose"
                    onPressed: root.expose()
                }
                QzThemedButton {
                    id: revokeButton
                    objectName: "preview-revoke"
                    anchors.right: parent.right
                    visible: !root.busy && root.hasPreview
                    look: QzThemedButton.TextOnly
                    textColor: root.Qz.tokens.dangerText
                    label: "Revoke"
                    onPressed: root.revoke()
                }
            }
        }
        Item {
            visible: root.hasPreview && root.previewLinkable
            width: parent.width
            height: visible ? 28 : 0
            Row {
                anchors.fill: parent
                spacing: 6
                QzText {
                    objectName: "preview-url"
                    width: parent.width - 22
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.previewUrl
                    mono: true
                    size: 13
                    elide: Text.ElideRight
                }
                QzIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "copy"; size: 16; width: 16; height: 16
                    color: root.Qz.tokens.fgSoft
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.copy(root.previewUrl)
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; x: 20; width: parent.width - 40; height: 1; color: root.Qz.tokens.rule }
}
