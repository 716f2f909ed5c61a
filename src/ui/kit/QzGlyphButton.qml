import QtQuick
import Quenmar.Kit

// A 44 × 44 tap target with a 22 px glyph in `fg`; pressing shows the theme's highlight.
Item {
    id: root
    property string icon: ""
    property string tooltip: ""
    property bool actionable: true
    signal tapped()
    implicitWidth: 44
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Rectangle {
        anchors.fill: parent
        radius: 9
        color: area.pressed ? root.Qz.theme.highlight : "transparent"
    }
    QzIcon {
        anchors.centerIn: parent
        name: root.icon
        size: 22; width: 22; height: 22
        color: root.actionable ? root.Qz.tokens.fg : QzKit.alpha(root.Qz.tokens.fg, 0.4)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.actionable
        onClicked: root.tapped()
    }
    QzTooltip { text: root.tooltip; hovered: area.containsMouse }
}
