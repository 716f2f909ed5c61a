import QtQuick
import Quenmar.Kit

// The strip that says a machine is offline.
Rectangle {
    id: root
    objectName: "machine-notice"
    width: parent ? parent.width : 600
    implicitHeight: Math.max(icon.height, label.implicitHeight) + 20
    color: Qz.tokens.warnTint

    QzIcon {
        id: icon
        x: 14
        y: 10
        name: "wifi-off"
        size: 16; width: 16; height: 16
        color: root.Qz.tokens.warn
    }
    QzText {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: 10
        text: "This machine is offline: nothing typed here reaches it until its daemon reconnects. Terminals reattach on their own when it does."
        size: 13
        wrapMode: Text.Wrap
        color: root.Qz.tokens.warn
    }
}
