import QtQuick
import Quenmar.Kit

// A status dot: an 8 by 8 circle filled with the colour, or a ring of it 1.5 px wide.
Item {
    id: root
    property color color: Qz.tokens.fgSoft
    property bool filled: true
    width: 8
    height: 8
    Rectangle {
        objectName: "dotShape"
        anchors.fill: parent
        radius: width / 2
        color: root.filled ? root.color : "transparent"
        border.width: root.filled ? 0 : 1.5
        border.color: root.color
    }
}
