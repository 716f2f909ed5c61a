import QtQuick
import Quenmar.Kit

// An action row of a sheet: label on the left, glyph on the right, both in `dangerText` for
// a destructive action.
Item {
    id: root
    property string icon: ""
    property string label: ""
    property bool danger: false
    signal tapped()
    width: parent ? parent.width : 320
    implicitHeight: Math.max(56, labelText.implicitHeight + 24)
    Accessible.role: Accessible.Button
    Accessible.name: label
    Rectangle { anchors.fill: parent; color: area.pressed ? root.Qz.theme.highlight : "transparent" }
    Rectangle { x: 20; width: parent.width - 40; height: 1; color: root.Qz.tokens.rule }
    QzText {
        id: labelText
        x: 20
        width: parent.width - 40 - 12 - 20
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        size: 17
        weight: 600
        spacing: -0.2
        lineFactor: 1.25
        wrapMode: Text.Wrap
        color: root.danger ? root.Qz.tokens.dangerText : root.Qz.tokens.fg
    }
    QzIcon {
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 20; width: 20; height: 20
        color: root.danger ? root.Qz.tokens.dangerText : root.Qz.tokens.fgFaint
    }
    MouseArea { id: area; anchors.fill: parent; onClicked: root.tapped() }
}
