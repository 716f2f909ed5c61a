import QtQuick
import Quenmar.Kit

// The theme's switch: thumb `bg` on a `fg` track when on, `fgSoft` on `fill` when off.
Item {
    id: root
    property bool value: false
    property bool actionable: true
    // What the switch turns on and off, for assistive technology.
    property string label: ""
    signal changed(bool value)
    implicitWidth: 52
    implicitHeight: 32
    opacity: actionable ? 1 : 0.5
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checked: value
    Rectangle {
        objectName: "toggleTrack"
        anchors.fill: parent
        radius: height / 2
        color: root.value ? root.Qz.tokens.fg : root.Qz.tokens.fill
        border.width: 1
        border.color: root.value ? root.Qz.tokens.fg : root.Qz.tokens.ruleStrong
        Rectangle {
            width: root.value ? 24 : 16
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: root.value ? parent.width - width - 4 : 8
            color: root.value ? root.Qz.tokens.bg : root.Qz.tokens.fgSoft
        }
    }
    MouseArea { anchors.fill: parent; enabled: root.actionable; onClicked: root.changed(!root.value) }
}
