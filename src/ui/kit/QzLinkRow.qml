import QtQuick
import Quenmar.Kit

// A full-width row with a chevron; without an action it is drawn faint and does nothing.
Item {
    id: root
    property string label: ""
    property bool actionable: true
    signal tapped()
    width: parent ? parent.width : 320
    implicitHeight: Math.max(56, labelText.implicitHeight + 24)
    Accessible.role: Accessible.Button
    Accessible.name: label
    enabled: actionable
    Rectangle { anchors.fill: parent; color: area.pressed ? root.Qz.theme.highlight : "transparent" }
    QzText {
        id: labelText
        objectName: "linkLabel"
        anchors.left: parent.left
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        size: 16
        weight: 500
        lineFactor: 1.3
        wrapMode: Text.Wrap
        color: root.actionable ? root.Qz.tokens.fg : root.Qz.tokens.fgFaint
    }
    QzIcon {
        id: chevron
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron-right"
        size: 16; width: 16; height: 16
        color: root.Qz.tokens.fgFaint
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }
    MouseArea { id: area; anchors.fill: parent; enabled: root.actionable; onClicked: root.tapped() }
}
