import QtQuick
import Quenmar.Kit

// One entry of the folder: icon, name, size or "folder" with the age, and a chevron for a
// folder or an ellipsis for a file. Tap and long press hand on the row's rectangle.
Item {
    id: row
    required property string name
    required property bool dir
    required property string icon
    required property string detail
    signal tapped(rect origin)
    signal longPressed(rect origin)
    implicitHeight: Math.max(56, texts.implicitHeight + 20)

    function origin() {
        const p = row.mapToItem(null, 0, 0)
        return Qt.rect(p.x, p.y, row.width, row.height)
    }

    Rectangle { anchors.fill: parent; color: area.pressed ? row.Qz.theme.highlight : "transparent" }
    QzIcon {
        id: glyph
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        name: row.icon
        size: 20; width: 20; height: 20
        color: row.dir ? row.Qz.tokens.fg : row.Qz.tokens.fgSoft
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 14
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        QzText {
            width: parent.width
            text: row.name
            textFormat: Text.PlainText
            size: 15
            weight: 500
            elide: Text.ElideRight
        }
        QzText {
            width: parent.width
            text: row.detail
            size: 13
            color: row.Qz.tokens.fgSoft
            elide: Text.ElideRight
        }
    }
    QzIcon {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        name: row.dir ? "chevron-right" : "more"
        size: 16; width: 16; height: 16
        color: row.Qz.tokens.fgFaint
    }
    Rectangle { anchors.bottom: parent.bottom; x: 20; width: parent.width - 20; height: 1; color: row.Qz.tokens.rule }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton)
                row.longPressed(row.origin())
            else
                row.tapped(row.origin())
        }
        onPressAndHold: row.longPressed(row.origin())
    }
}
