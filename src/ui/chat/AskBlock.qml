pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Chat

// A waiting agent's question with its answers. The state (answering, sent, failed, the wipe)
// is the block model's, kept by identity key; this view only draws it. The answered face grows
// over the asking one as a paper circle from the last touch point.
Item {
    id: root
    required property AskBlockModel block
    property string machineLabel: ""
    property bool showWho: false
    property bool canReply: false
    property bool inset: false
    property bool tapEnabled: false
    signal tapped()
    signal longPressed()
    objectName: "ask-block"
    width: parent ? parent.width : 400
    implicitHeight: (root.block?.wipe ?? 0) >= 1 ? answered.implicitHeight : asking.implicitHeight
    clip: true
    Behavior on implicitHeight {
        enabled: !QzKit.reducedMotion
        NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
    }

    function openReply() {
        ChatSheets.showAskReplySheet(root, root.block, root.block?.title ?? "")
            .then((text) => { if (typeof text === "string") root.block.reply(text) })
    }

    // Every press, wherever it lands, marks where the wipe starts.
    TapHandler {
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onPressedChanged: if (pressed) root.block.setTapPoint(point.position.x, point.position.y)
        onTapped: if (root.tapEnabled) root.tapped()
        longPressThreshold: 0.5
        onLongPressed: if (root.tapEnabled) root.longPressed()
    }
    // A secondary click opens what a long press opens.
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (root.tapEnabled && !(root.block?.answering ?? false)) root.longPressed()
    }

    QzOn {
        id: asking
        anchors.left: parent.left
        anchors.right: parent.right
        ground: Qz.Red
        fill: true
        radius: root.inset ? 14 : 0
        visible: (root.block?.wipe ?? 0) < 1
        implicitHeight: askColumn.implicitHeight + 32
        Column {
            id: askColumn
            x: 20; y: 16
            width: parent.width - 40
            spacing: 8
            Row {
                visible: root.showWho
                width: parent.width
                QzText {
                    width: parent.width - ageText.width
                    text: (root.block?.title ?? "") + (root.machineLabel.length > 0 ? "  " : "")
                    textFormat: Text.PlainText
                    size: 17; weight: 600
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    QzText {
                        x: Math.min(parent.contentWidth, parent.width)
                        visible: root.machineLabel.length > 0
                        text: root.machineLabel
                        textFormat: Text.PlainText
                        size: 17
                        color: parent.Qz.tokens.fgSoft
                    }
                }
                QzText { id: ageText; text: (root.block?.age ?? ""); size: 13; color: parent.Qz.tokens.fgSoft }
            }
            QzText {
                objectName: "ask-heading"
                visible: text.length > 0
                width: parent.width
                text: (root.block?.heading ?? "")
                textFormat: Text.PlainText
                size: 15; weight: 600
            }
            QzMonoPanel {
                visible: (root.block?.permission ?? false) && (root.block?.text ?? "").length > 0
                width: parent.width
                text: (root.block?.text ?? "")
                maxLines: 4
            }
            QzText {
                objectName: "ask-text"
                visible: !(root.block?.permission ?? false) && (root.block?.text ?? "").length > 0
                width: parent.width
                text: (root.block?.text ?? "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
                size: 15
            }
            Flow {
                width: parent.width
                spacing: 8
                // Taps on the gaps stop here.
                TapHandler { onTapped: {} }
                Repeater {
                    // Properties, so the buttons follow each new question of the session.
                    model: root.canReply ? (root.block?.replyButtons ?? []) : (root.block?.answerButtons ?? [])
                    delegate: QzButton {
                        id: choice
                        required property var modelData // an AskChoice
                        objectName: choice.modelData.key
                        label: choice.modelData.text
                        kind: choice.modelData.primary ? QzButton.Primary : QzButton.Normal
                        actionable: !(root.block?.answering ?? false)
                        onPressed: {
                            if (choice.modelData.key === "ask-reply")
                                root.openReply()
                            else
                                root.block.press(choice.modelData.key)
                        }
                    }
                }
            }
            QzText {
                objectName: "ask-failed"
                visible: (root.block?.failed ?? false)
                width: parent.width
                text: (root.block?.failedLine ?? "")
                wrapMode: Text.Wrap
                size: 14
            }
        }
    }

    // The paper circle of the answered face, grown from the touch point.
    Rectangle {
        readonly property real r: (root.block ? root.block.radius(root.width, root.height) : 0)
        visible: (root.block?.wipe ?? 0) > 0 && (root.block?.wipe ?? 0) < 1
        x: (root.block?.tapPoint.x ?? 0) - r
        y: (root.block?.tapPoint.y ?? 0) - r
        width: 2 * r
        height: 2 * r
        radius: r
        color: Qz.tokens.bg
    }
    QzOn {
        id: answered
        anchors.left: parent.left
        anchors.right: parent.right
        ground: Qz.Paper
        fill: (root.block?.wipe ?? 0) >= 1
        radius: root.inset ? 14 : 0
        visible: (root.block?.wipe ?? 0) > 0
        opacity: (root.block?.wipe ?? 0)
        implicitHeight: answeredColumn.implicitHeight + 32
        Column {
            id: answeredColumn
            x: 20; y: 16
            width: parent.width - 40
            spacing: 8
            QzText {
                visible: root.showWho
                width: parent.width
                text: (root.block?.title ?? "")
                textFormat: Text.PlainText
                size: 17; weight: 600
                elide: Text.ElideRight
            }
            Row {
                spacing: 8
                QzIcon {
                    visible: (root.block?.state ?? 0) === AskBlockModel.Sent
                    name: "check"; size: 16; width: 16; height: 16
                    color: parent.Qz.tokens.ok
                }
                QzSpinner { visible: (root.block?.state ?? 0) !== AskBlockModel.Sent; size: 14 }
                QzText { objectName: "ask-sent"; text: (root.block?.answeredLine ?? ""); size: 15; weight: 600 }
            }
        }
    }
}
