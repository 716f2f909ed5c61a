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
                delegate: Column {
                    id: entry
                    required property string key
                    required property string machineId
                    required property string sessionId
                    required property string title
                    required property string machineLabel
                    required property var block
                    objectName: key
                    width: column.width
                    Rectangle { width: parent.width; height: 1; color: entry.Qz.tokens.rule }
                    // The block stays while its row does: a change of the row's other
                    // values (its title, its machine) does not make it again.
                    AskBlock {
                        visible: entry.block !== null
                        width: entry.width
                        block: entry.block
                        machineLabel: entry.machineLabel
                        showWho: true
                        canReply: true
                        tapEnabled: true
                        onTapped: root.field.open(entry.machineId, entry.sessionId)
                        onLongPressed: root.field.actions(entry.machineId, entry.sessionId)
                    }
                    Item {
                        visible: entry.block === null
                        width: parent.width
                        height: visible ? placeholder.implicitHeight + 32 : 0
                        TapHandler {
                            onTapped: root.field.open(entry.machineId, entry.sessionId)
                            longPressThreshold: 0.5
                            onLongPressed: root.field.actions(entry.machineId, entry.sessionId)
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: root.field.actions(entry.machineId, entry.sessionId)
                        }
                        Column {
                            id: placeholder
                            x: 20; y: 16
                            width: parent.width - 40
                            spacing: 8
                            QzText {
                                width: parent.width
                                text: entry.title + (entry.machineLabel.length > 0 ? "  " + entry.machineLabel : "")
                                textFormat: Text.PlainText
                                size: 17; weight: 600
                                elide: Text.ElideRight
                            }
                            QzText {
                                width: parent.width
                                text: "Is waiting for you. Open it to see what it asks."
                                wrapMode: Text.Wrap
                                size: 15
                            }
                            QzButton {
                                label: "Open"
                                kind: QzButton.Primary
                                onPressed: root.field.open(entry.machineId, entry.sessionId)
                            }
                        }
                    }
                }
            }
        }
    }
}
