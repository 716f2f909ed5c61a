import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit
import Quenmar.Chat

// The body of the reply sheet: the question, a field and the send button; closes with the
// trimmed reply. The question can be selected and scrolls within 190 px; the field grows from
// one line to four and Enter sends. The sheet host sets `block` once the body exists (a required
// property would stop the body from being made at all).
Column {
    id: root
    property AskBlockModel block
    readonly property bool permission: !!root.block && root.block.permission
    readonly property string question: root.block ? root.block.text.trim() : ""
    width: parent ? parent.width : 400
    spacing: 12
    padding: 20

    FontMetrics { id: lines; font: field.font }

    function send() {
        const reply = field.text.trim()
        if (reply.length > 0)
            QzSheets.closeSheet(root, reply)
    }

    QzText {
        visible: text.length > 0
        width: root.width - 40
        text: root.block ? root.block.heading : ""
        color: root.Qz.tokens.fgSoft
    }
    Flickable {
        id: questionScroller
        objectName: "ask-reply-question"
        visible: root.question.length > 0
        width: root.width - 40
        height: Math.min(190, contentHeight)
        contentWidth: width
        contentHeight: root.permission ? panel.implicitHeight : questionText.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        QzMonoPanel {
            id: panel
            visible: root.permission
            width: questionScroller.width
            text: root.question
            selectable: true
        }
        TextEdit {
            id: questionText
            objectName: "ask-reply-question-text"
            visible: !root.permission
            width: questionScroller.width
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: root.question
            font.family: "SchibstedGrotesk"
            font.pixelSize: Math.round(15 * root.Qz.textScale)
            color: root.Qz.tokens.fg
            selectionColor: root.Qz.theme.selection
            selectedTextColor: root.Qz.tokens.fg
        }
    }
    ScrollView {
        id: fieldScroller
        objectName: "ask-reply-field-box"
        // The text wraps at the field's width.
        contentWidth: availableWidth
        width: root.width - 40
        // One line to four; beyond four the field scrolls.
        height: Math.min(field.implicitHeight, lines.lineSpacing * 4 + field.topPadding + field.bottomPadding)
        TextArea {
            id: field
            objectName: "ask-reply-field"
            placeholderText: root.permission ? "No \u2014 do this instead\u2026" : "Reply\u2026"
            Accessible.name: root.permission ? "Tell it what to do instead" : "Reply"
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            focus: true
            font.family: "SchibstedGrotesk"
            font.pixelSize: Math.round(15 * root.Qz.textScale)
            color: root.Qz.tokens.fg
            placeholderTextColor: root.Qz.tokens.fgFaint
            selectionColor: root.Qz.theme.selection
            selectedTextColor: root.Qz.tokens.fg
            topPadding: 6
            bottomPadding: 6
            leftPadding: 10
            rightPadding: 10
            background: Rectangle {
                objectName: "inputFrame"
                radius: 9
                color: root.Qz.tokens.fill
                border.width: field.activeFocus ? 1.5 : 1
                border.color: field.activeFocus ? root.Qz.tokens.fg : root.Qz.tokens.ruleStrong
            }
            Keys.onPressed: (event) => {
                if (root.block && root.block.replySends(event.key, event.modifiers)) {
                    event.accepted = true
                    root.send()
                }
            }
            Component.onCompleted: forceActiveFocus()
        }
    }
    QzButton {
        objectName: "ask-reply-send"
        label: root.permission ? "Deny and send" : "Send"
        kind: QzButton.Primary
        actionable: field.text.trim().length > 0
        onPressed: root.send()
    }
}
