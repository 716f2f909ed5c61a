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
                model: root.field.rows
                delegate: Column {
                    id: entry
                    required property var modelData
                    objectName: modelData.key
                    width: column.width
                    Rectangle { width: parent.width; height: 1; color: entry.Qz.tokens.rule }
                    Repeater {
                        model: entry.modelData.block ? [entry.modelData.block] : []
                        delegate: AskBlock {
                            required property var modelData
                            width: entry.width
                            block: modelData
                            machineLabel: entry.modelData.machineLabel
                            showWho: true
                            canReply: true
                            tapEnabled: true
                            onTapped: root.field.open(entry.modelData.machineId, entry.modelData.sessionId)
                            onLongPressed: root.field.actions(entry.modelData.machineId, entry.modelData.sessionId)
                        }
                    }
                    Item {
                        visible: entry.modelData.block === null
                        width: parent.width
                        height: visible ? placeholder.implicitHeight + 32 : 0
                        TapHandler {
                            onTapped: root.field.open(entry.modelData.machineId, entry.modelData.sessionId)
                            longPressThreshold: 0.5
                            onLongPressed: root.field.actions(entry.modelData.machineId, entry.modelData.sessionId)
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: root.field.actions(entry.modelData.machineId, entry.modelData.sessionId)
                        }
                        Column {
                            id: placeholder
                            x: 20; y: 16
                            width: parent.width - 40
                            spacing: 8
                            QzText {
                                width: parent.width
                                text: entry.modelData.title + (entry.modelData.machineLabel.length > 0 ? "  " + entry.modelData.machineLabel : "")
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
                                onPressed: root.field.open(entry.modelData.machineId, entry.modelData.sessionId)
                            }
                        }
                    }
                }
            }
        }
    }
}
