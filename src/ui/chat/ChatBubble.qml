pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Chat

// One message of the conversation: the user's in a bubble at the right, the agent's across the
// width through the markdown-lite renderer; under it the meta line (time, steps, or the failure).
Column {
    id: root
    required property var row // the timeline's roles of this message
    required property int index
    required property ChatTimelineModel timeline
    signal retry()
    signal copy()
    width: parent ? parent.width : 400
    spacing: 4
    Accessible.name: row.mine ? "You said" : "The agent said"

    TapHandler {
        longPressThreshold: 0.5
        onLongPressed: root.copy()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: root.copy()
    }

    Item {
        width: root.width
        height: root.row.mine ? bubble.height : agentText.height
        Rectangle {
            id: bubble
            visible: root.row.mine
            anchors.right: parent.right
            width: Math.min(root.width * 0.8, Math.max(attachColumn.implicitWidth, mineText.implicitWidth) + 28)
            height: inner.implicitHeight + 20
            radius: 16
            color: root.Qz.edition === Qz.Dark ? root.Qz.tokens.fg : root.Qz.tokens.fill
            Column {
                id: inner
                x: 14; y: 10
                width: parent.width - 28
                spacing: 4
                Column {
                    id: attachColumn
                    Repeater {
                        model: root.row.attachments
                        delegate: Row {
                            required property string modelData
                            spacing: 6
                            QzIcon { name: "paperclip"; size: 13; width: 13; height: 13; color: mineText.color; anchors.verticalCenter: parent.verticalCenter }
                            QzText { text: parent.modelData; size: 14; color: mineText.color }
                        }
                    }
                }
                QzText {
                    id: mineText
                    objectName: "bubble-text"
                    visible: text.length > 0
                    width: Math.min(implicitWidth, inner.width)
                    text: root.row.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    size: 15
                    color: root.Qz.edition === Qz.Dark ? root.Qz.tokens.onFg : root.Qz.tokens.fg
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                visible: root.row.failed
                color: root.Qz.tokens.bg
                opacity: 0.5
            }
        }
        Item {
            id: agentText
            visible: !root.row.mine
            width: root.width
            height: root.row.mine ? 0 : (root.row.blank ? done.implicitHeight : md.implicitHeight)
            MdLite { id: md; visible: !root.row.blank; width: parent.width; text: root.row.mine ? "" : root.row.text }
            QzText { id: done; visible: root.row.blank; text: "Done."; color: root.Qz.tokens.fgSoft; size: 15 }
        }
    }

    // The meta line.
    Row {
        id: meta
        objectName: "bubble-meta"
        anchors.right: root.row.mine ? parent.right : undefined
        spacing: 6
        QzIcon { visible: root.row.sending; name: "clock"; size: 12; width: 12; height: 12; color: root.Qz.tokens.fgFaint; anchors.verticalCenter: parent.verticalCenter }
        QzText {
            visible: root.row.failed
            text: "Not sent. Tap to try again."
            size: 12.5
            color: root.Qz.tokens.dangerText
        }
        QzText { visible: !root.row.failed && root.row.clock.length > 0; text: root.row.clock; size: 12.5; color: root.Qz.tokens.fgFaint }
        QzText { visible: root.row.steps.length > 0; text: root.row.steps; size: 12.5; color: root.Qz.tokens.fgFaint }
        QzIcon {
            visible: root.row.stepLines.length > 0
            name: root.row.open ? "chevron-up" : "chevron-down"
            size: 12; width: 12; height: 12
            color: root.Qz.tokens.fgFaint
            anchors.verticalCenter: parent.verticalCenter
        }
        TapHandler {
            onTapped: root.row.failed ? root.retry() : root.timeline.toggleSteps(root.index)
        }
    }

    // The open step list.
    Column {
        visible: root.row.open
        width: root.width
        QzText { visible: root.row.earlier.length > 0; text: root.row.earlier; size: 12.5; color: root.Qz.tokens.fgSoft }
        Repeater {
            model: root.row.open ? root.row.stepLines : []
            delegate: QzText {
                required property string modelData
                width: root.width
                text: modelData
                textFormat: Text.PlainText
                mono: true
                size: 12.5
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.Qz.tokens.fgSoft
            }
        }
    }
}
