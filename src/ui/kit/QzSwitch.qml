import QtQuick
import Quenmar.Kit

// A labelled switch row; a tap anywhere on the row asks for the opposite value.
Item {
    id: root
    property bool value: false
    property string label: ""
    signal changed(bool value)
    implicitWidth: labelText.implicitWidth + 12 + 38
    implicitHeight: Math.max(22, labelText.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checked: value

    QzText {
        id: labelText
        anchors.left: parent.left
        anchors.right: track.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        size: 14.5
        weight: 500
        elide: Text.ElideRight
    }
    Rectangle {
        id: track
        objectName: "track"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 38; height: 22
        radius: 6
        color: root.value ? root.Qz.tokens.fg : root.Qz.tokens.fill
        border.width: 1
        border.color: root.value ? root.Qz.tokens.fg : root.Qz.tokens.ruleStrong
        Rectangle {
            id: knob
            objectName: "knob"
            width: 12; height: 12; radius: 3
            y: 5
            x: root.value ? 21 : 5
            color: root.value ? root.Qz.tokens.onFg : root.Qz.tokens.fgSoft
            Behavior on x {
                enabled: !QzKit.reducedMotion
                NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.changed(!root.value)
    }
}
