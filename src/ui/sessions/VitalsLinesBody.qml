pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// A vitals sheet: one line per value (label, value, and an optional right-aligned third
// column 112 px wide), then an optional note.
Column {
    id: root
    property var sheet
    property var lines: [] // VitalsSheetLine values
    property string note: ""
    width: parent ? parent.width : 400
    padding: 20
    spacing: 12
    Repeater {
        model: root.lines
        Item {
            id: line
            required property var modelData // a VitalsSheetLine
            width: root.width - 40
            height: label.implicitHeight
            QzText {
                id: label
                width: parent.width - value.implicitWidth - (third.visible ? 112 + 12 : 0) - 12
                text: line.modelData.label
                size: 16
                color: root.Qz.tokens.fg
            }
            QzText {
                id: value
                anchors.right: third.visible ? third.left : parent.right
                anchors.rightMargin: third.visible ? 12 : 0
                text: line.modelData.value
                size: 16
                weight: 600
                color: root.Qz.tokens.fg
            }
            QzText {
                id: third
                visible: line.modelData.third.length > 0
                anchors.right: parent.right
                width: 112
                horizontalAlignment: Text.AlignRight
                text: line.modelData.third
                size: 14
                color: root.Qz.tokens.fgSoft
            }
        }
    }
    QzText {
        objectName: "vitals-note"
        visible: root.note.length > 0
        width: root.width - 40
        text: root.note
        size: 14
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fgSoft
    }
}
