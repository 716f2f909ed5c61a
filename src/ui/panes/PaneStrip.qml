import QtQuick
import Quenmar.Kit

// A full-width one-line notice over a terminal.
Rectangle {
    id: root
    property string text: ""
    property color textColor: Qz.tokens.fg
    property bool strong: false
    property color lineColor: "transparent"
    signal clicked()
    implicitHeight: label.implicitHeight + 14
    QzText {
        id: label
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
        text: root.text
        size: 13
        weight: root.strong ? 600 : 400
        color: root.textColor
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: root.lineColor
    }
    TapHandler {
        onTapped: root.clicked()
    }
}
