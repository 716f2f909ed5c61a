import QtQuick
import Quenmar.Kit

// A settings row: a title, a line below it, and a control at the end (the children).
Item {
    id: root
    property string title: ""
    property string subtitle: ""
    default property alias trailing: trailingRow.data
    width: parent ? parent.width : 400
    implicitHeight: Math.max(texts.implicitHeight, trailingRow.implicitHeight) + 24

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: trailingRow.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        QzText {
            objectName: "rowTitle"
            width: parent.width
            text: root.title
            size: 15
            weight: 500
            lineFactor: 1.3
            wrapMode: Text.Wrap
        }
        QzText {
            objectName: "rowSubtitle"
            width: parent.width
            visible: text.length > 0
            text: root.subtitle
            textFormat: Text.PlainText
            size: 13.5
            lineFactor: 1.4
            wrapMode: Text.Wrap
            color: root.Qz.tokens.fgSoft
        }
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }
}
