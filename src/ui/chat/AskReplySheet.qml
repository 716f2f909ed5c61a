import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit
import Quenmar.Chat

// The body of the reply sheet: the question, a field and the send button; closes with the
// trimmed reply. The sheet host sets `block` once the body exists (a required property would stop
// the body from being made at all).
Column {
    id: root
    property AskBlockModel block
    readonly property bool permission: !!root.block && root.block.permission
    width: parent ? parent.width : 400
    spacing: 12
    padding: 20
    QzText {
        visible: text.length > 0
        width: root.width - 40
        text: root.block ? root.block.heading : ""
        textFormat: Text.PlainText
        color: root.Qz.tokens.fgSoft
    }
    QzText {
        visible: text.length > 0
        width: root.width - 40
        text: root.block ? root.block.text : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 8
        mono: root.permission
    }
    TextArea {
        id: field
        objectName: "ask-reply-field"
        width: root.width - 40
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
        padding: 10
        background: Rectangle {
            objectName: "inputFrame"
            radius: 9
            color: root.Qz.tokens.fill
            border.width: field.activeFocus ? 1.5 : 1
            border.color: field.activeFocus ? root.Qz.tokens.fg : root.Qz.tokens.ruleStrong
        }
        cursorDelegate: Rectangle {
            width: 1.5
            color: root.Qz.tokens.fg
            visible: field.activeFocus && field.cursorVisible
        }
        Keys.onPressed: (event) => {
            if (root.block && root.block.replySends(event.key, event.modifiers)) {
                event.accepted = true
                root.send()
            }
        }
        Component.onCompleted: forceActiveFocus()
    }
    QzButton {
        objectName: "ask-reply-send"
        label: root.permission ? "Deny and send" : "Send"
        kind: QzButton.Primary
        actionable: field.text.trim().length > 0
        onPressed: root.send()
    }
    function send() {
        if (field.text.trim().length > 0)
            QzSheets.closeSheet(root, field.text.trim())
    }
}
