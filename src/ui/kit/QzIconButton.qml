import QtQuick
import Quenmar.Kit

// A 24 × 24 icon button with a hover fill.
Item {
    id: root
    // An icon button is announced by its tooltip.
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Accessible.onPressAction: if (actionable) root.tapped()
    property string icon: ""
    property string tooltip: ""
    property real size: 14
    property bool actionable: true
    signal tapped()
    implicitWidth: 24
    implicitHeight: 24
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: hover.hovered ? QzKit.alpha(root.Qz.tokens.fg, 0.07) : "transparent"
    }
    QzIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.size
        width: size; height: size
        color: hover.hovered ? Qz.tokens.fg : Qz.tokens.fgSoft
    }
    QzHover { id: hover; anchors.fill: parent; tappable: root.actionable; tooltip: root.tooltip; onTapped: root.tapped() }
}
