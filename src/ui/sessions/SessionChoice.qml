pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// An outlined chip of the new-session sheet; a selected one is filled with `fg`.
Item {
    id: root
    property string label: ""
    property bool selected: false
    property bool mono: false
    signal tapped()
    implicitWidth: Math.min(text.implicitWidth + 28, 320)
    implicitHeight: 34
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? root.Qz.tokens.fg : "transparent"
        border.width: 1.5
        border.color: root.Qz.tokens.fg
    }
    QzText {
        id: text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 28)
        text: root.label
        textFormat: Text.PlainText
        mono: root.mono
        size: 14
        weight: 500
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        color: root.selected ? root.Qz.tokens.onFg : root.Qz.tokens.fg
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.tapped() }
}
