pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Chat

// The red field of the waiting sessions: the count as a sentence, then each row's block, or a
// placeholder while its question has not arrived.
QzOn {
    id: root
    required property AskFieldModel field
    objectName: "ask-field"
    ground: Qz.Red
    fill: true
    width: parent ? parent.width : 720
    implicitHeight: column.implicitHeight + 40

    QzMeasure {
        anchors.left: parent.left
        anchors.right: parent.right
        y: 20
        Column {
            id: column
            width: parent.width
            QzSentence {
                x: 20
                width: parent.width - 40
                text: root.field.sentence
                big: true
            }
            Item { width: 1; height: 16 }
            Repeater {
                model: root.field.entries
                delegate: AskEntry {
                    width: column.width
                    field: root.field
                }
            }
        }
    }
}
