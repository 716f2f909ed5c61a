import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit
import Quenmar.Chat

// One agent session as a conversation: the timeline (newest at the bottom), the notices, the
// permission question, "Working…" with Stop, the quick answers, the upload bar and the composer.
Item {
    id: root
    required property ChatViewModel viewModel
    width: 720
    height: 800

    // Toasts only while the view exists: the view model is the view's child.
    Component.onCompleted: root.viewModel.toast.connect((message) => QzSheets.showQzToast(root, message))

    Rectangle { anchors.fill: parent; color: root.Qz.tokens.bg }

    // The list's header, delegate and footer and the chips reach the view by id. Qt 6.4 cannot
    // make the header and footer of a file with bound components, so this file is not bound and
    // qmllint's unqualified-access check is off from here on.
    // qmllint disable unqualified
    ListView {
        id: list
        objectName: "chat-list"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: below.top
        clip: true
        spacing: 14
        model: root.viewModel.timeline
        onCountChanged: Qt.callLater(list.positionViewAtEnd) // qmllint disable type
        Component.onCompleted: positionViewAtEnd()
        TapHandler { onTapped: composer.field.focus = false }

        header: Column {
            width: list.width
            padding: 16
            spacing: 10
            QzText {
                objectName: "chat-no-history"
                visible: root.viewModel.noHistory
                width: parent.width - 32
                text: "This machine keeps no conversation history yet \u2014 update quenmard on it. Until then you see what was said while this phone was watching."
                wrapMode: Text.Wrap
                size: 14
                color: root.Qz.tokens.fgSoft
            }
            QzText {
                objectName: "chat-empty"
                visible: text.length > 0
                width: parent.width - 32
                text: root.viewModel.emptyNotice
                wrapMode: Text.Wrap
                size: 14
                color: root.Qz.tokens.fgSoft
            }
        }

        delegate: Item {
            id: slot
            required property var model
            required property int index
            width: list.width
            height: bubble.implicitHeight
            ChatBubble {
                id: bubble
                x: Math.max(16, (slot.width - 720) / 2)
                width: Math.min(slot.width - 32, 720 - 32)
                row: slot.model
                index: slot.index
                timeline: root.viewModel.timeline
                onRetry: root.viewModel.retry(slot.index)
                onCopy: root.viewModel.copy(slot.index)
            }
        }

        footer: Column {
            width: list.width
            topPadding: 14
            bottomPadding: 14
            spacing: 12
            Repeater {
                model: root.viewModel.askBlock ? [root.viewModel.askBlock] : []
                delegate: AskBlock {
                    required property var modelData
                    x: 16
                    width: list.width - 32
                    block: modelData
                    inset: true
                }
            }
            Item {
                objectName: "chat-working"
                visible: root.viewModel.working
                x: 16
                width: list.width - 32
                height: visible ? 32 : 0
                Accessible.name: "The agent is working"
                QzBreathe {
                    anchors.verticalCenter: parent.verticalCenter
                    Row {
                        spacing: 8
                        QzDot { anchors.verticalCenter: parent.verticalCenter; color: root.Qz.tokens.ok; filled: true }
                        QzText { text: "Working\u2026"; size: 14; color: root.Qz.tokens.fgSoft }
                    }
                }
                QzButton {
                    objectName: "chat-stop"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Stop"
                    kind: QzButton.Ghost
                    small: true
                    onPressed: root.viewModel.stop()
                }
            }
            QzText {
                x: 16
                visible: root.viewModel.stopped
                text: "Stopped."
                size: 14
                color: root.Qz.tokens.fgSoft
            }
            QzText {
                x: 16
                visible: text.length > 0
                text: root.viewModel.endNotice
                size: 14
                color: root.Qz.tokens.fgSoft
            }
        }
    }

    Column {
        id: below
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        Row {
            visible: root.viewModel.quickAnswers
            spacing: 10
            anchors.horizontalCenter: parent.horizontalCenter
            bottomPadding: 8
            QzButton { objectName: "chat-quick-yes"; label: "Yes"; width: Math.max(72, implicitWidth); height: Math.max(44, implicitHeight); onPressed: root.viewModel.quickAnswer(true) }
            QzButton { objectName: "chat-quick-no"; label: "No"; width: Math.max(72, implicitWidth); height: Math.max(44, implicitHeight); onPressed: root.viewModel.quickAnswer(false) }
        }
        ProgressBar {
            visible: root.viewModel.uploading
            width: parent.width
            height: 2
            indeterminate: root.viewModel.progress < 0
            value: Math.max(0, root.viewModel.progress)
        }
        Rectangle { width: parent.width; height: 1; color: root.Qz.tokens.rule }
        QzMeasure {
            Column {
                width: parent.width
                padding: 12
                spacing: 8
                Flow {
                    width: parent.width - 24
                    spacing: 6
                    visible: root.viewModel.chips.length > 0
                    Repeater {
                        model: root.viewModel.chips
                        delegate: Rectangle {
                            id: chip
                            required property string modelData
                            required property int index
                            radius: 8
                            color: root.Qz.tokens.fill
                            width: chipRow.implicitWidth + 16
                            height: 30
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 6
                                QzIcon { name: "paperclip"; size: 13; width: 13; height: 13; color: root.Qz.tokens.fg; anchors.verticalCenter: parent.verticalCenter }
                                QzText { text: chip.modelData; size: 13; anchors.verticalCenter: parent.verticalCenter }
                                QzIconButton {
                                    icon: "close"; size: 12
                                    tooltip: "Remove " + chip.modelData
                                    Accessible.name: "Remove " + chip.modelData
                                    onTapped: root.viewModel.removeChip(chip.index)
                                }
                            }
                        }
                    }
                }
                ComposeBar {
                    id: composer
                    width: parent.width - 24
                    hint: root.viewModel.hint
                    busy: root.viewModel.uploading
                    allowEmpty: root.viewModel.allowEmpty
                    sentenceCase: true
                    onSend: (text) => root.viewModel.send(text)
                    onAttach: ChatSheets.showAttachSheet(root).then((source) => {
                        if (source !== undefined && root.viewModel)
                            root.viewModel.attach(source)
                    })
                }
            }
        }
    }
}
