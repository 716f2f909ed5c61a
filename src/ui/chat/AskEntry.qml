pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Chat

// One row of the red field of the waiting sessions, under a rule: the question's block, or a
// placeholder while the question has not arrived. A tap opens the session; a long press or a
// secondary click asks for its actions.
Column {
    id: entry
    property AskFieldModel field
    required property string key
    required property string machineId
    required property string sessionId
    required property string title
    required property string machineLabel
    required property var block
    objectName: key

    Rectangle { width: parent.width; height: 1; color: entry.Qz.tokens.rule }
    // The block stays while its row does: a change of the row's other values (its title, its
    // machine) does not make it again.
    AskBlock {
        visible: entry.block !== null
        width: entry.width
        block: entry.block
        machineLabel: entry.machineLabel
        showWho: true
        canReply: true
        tapEnabled: true
        onTapped: entry.field.open(entry.machineId, entry.sessionId)
        onLongPressed: entry.field.actions(entry.machineId, entry.sessionId)
    }
    Item {
        visible: entry.block === null
        width: parent.width
        height: visible ? placeholder.implicitHeight + 32 : 0
        TapHandler {
            onTapped: entry.field.open(entry.machineId, entry.sessionId)
            longPressThreshold: 0.5
            onLongPressed: entry.field.actions(entry.machineId, entry.sessionId)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: entry.field.actions(entry.machineId, entry.sessionId)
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
                onPressed: entry.field.open(entry.machineId, entry.sessionId)
            }
        }
    }
}
