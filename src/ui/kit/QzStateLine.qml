import QtQuick
import Quenmar.Kit

// A leading mark (usually a status dot), 6 px, and one line of text.
Row {
    id: root
    property alias leading: lead.data
    property string text: ""
    property color color: Qz.tokens.fgSoft
    spacing: 6
    Item {
        id: lead
        width: childrenRect.width
        height: childrenRect.height
        anchors.verticalCenter: parent.verticalCenter
    }
    QzText {
        text: root.text
        size: 13
        lineFactor: 1.2
        color: root.color
        elide: Text.ElideRight
        anchors.verticalCenter: parent.verticalCenter
    }
}
