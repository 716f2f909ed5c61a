import QtQuick
import Quenmar.Kit

// Draws its content on another ground (paper, red or ink) in the edition around it; with
// `fill` the ground's page colour is painted behind the content.
Item {
    id: root
    property int ground: Qz.Paper
    property bool fill: false
    property real radius: 0
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Qz.ground: root.ground

    Rectangle {
        anchors.fill: parent
        visible: root.fill
        radius: root.radius
        color: root.Qz.tokens.bg
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
