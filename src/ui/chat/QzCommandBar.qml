import QtQuick
import Quenmar.Kit

// The wide bottom action bar: the primary colour while enabled (the alert colour while pressed),
// an outline in the faint colour while disabled, when a tap runs `disabledTapped`.
Item {
    id: root
    property string label: ""
    property bool enabledTap: true
    signal tapped()
    signal disabledTapped()
    width: parent ? parent.width : 400
    implicitHeight: 52 + 24
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: area.clicked(null)

    QzMeasure {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 12
        Rectangle {
            id: bar
            x: 16
            width: parent.width - 32
            height: 52
            radius: 14
            readonly property bool down: root.enabledTap && area.pressed
            color: !root.enabledTap ? "transparent" : down ? root.Qz.tokens.alert : root.Qz.tokens.fg
            border.width: root.enabledTap ? 0 : 1.5
            border.color: root.Qz.tokens.ruleStrong
            readonly property color ink: !root.enabledTap ? root.Qz.tokens.fgFaint : down ? "#FAFAF8" : root.Qz.tokens.onFg
            Row {
                anchors.centerIn: parent
                spacing: 8
                QzIcon { name: "plus"; size: 18; width: 18; height: 18; color: bar.ink; anchors.verticalCenter: parent.verticalCenter }
                QzText { text: root.label; size: 16; weight: 600; color: bar.ink; anchors.verticalCenter: parent.verticalCenter }
            }
            MouseArea {
                id: area
                anchors.fill: parent
                onClicked: root.enabledTap ? root.tapped() : root.disabledTapped()
            }
        }
    }
}
