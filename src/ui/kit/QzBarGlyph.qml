import QtQuick
import Quenmar.Kit

// A toolbar glyph, 30 high, optionally labelled; filled in `fg` while active.
Item {
    id: root
    // Announced by its tooltip; a label beside the icon (a count) is the description.
    Accessible.role: Accessible.Button
    Accessible.name: tooltip.length > 0 ? tooltip : label
    Accessible.description: tooltip.length > 0 ? label : ""
    Accessible.onPressAction: if (actionable) root.tapped()
    property string icon: ""
    property string tooltip: ""
    property bool active: false
    property string label: ""
    property bool actionable: true
    signal tapped()
    readonly property bool hovered: hover.hovered
    implicitHeight: 30
    implicitWidth: Math.max(30, label.length > 0 ? row.implicitWidth + 16 : 30)
    Rectangle {
        objectName: "frame"
        anchors.fill: parent
        radius: 7
        color: root.active ? root.Qz.tokens.fg : (hover.hovered ? QzKit.alpha(root.Qz.tokens.fg, 0.07) : "transparent")
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        QzIcon {
            name: root.icon
            size: 17
            width: 17; height: 17
            anchors.verticalCenter: parent.verticalCenter
            color: root.active ? root.Qz.tokens.onFg
                               : (root.actionable ? root.Qz.tokens.fg : QzKit.alpha(root.Qz.tokens.fg, 0.35))
        }
        QzText {
            visible: root.label.length > 0
            text: root.label
            size: 13
            weight: 600
            anchors.verticalCenter: parent.verticalCenter
            color: root.active ? root.Qz.tokens.onFg : root.Qz.tokens.fgSoft
        }
    }
    QzHover { id: hover; anchors.fill: parent; tappable: root.actionable; tooltip: root.tooltip; onTapped: root.tapped() }
}
