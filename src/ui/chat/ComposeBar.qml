import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit

import Quenmar.Chat

// One composer row: the attach button, the growing field and the send button, aligned to the
// bottom. Return sends, Shift+Return adds a line; the text goes to `send` as typed.
Item {
    id: root
    property string hint: "Message"
    property bool busy: false
    property bool allowEmpty: false
    property bool canAttach: true
    property bool sentenceCase: false
    readonly property alias field: field
    signal send(string text)
    signal attach()
    implicitHeight: Math.max(40, field.implicitHeight)
    width: parent ? parent.width : 400

    ComposeBarModel {
        id: rules
        text: field.text
        allowEmpty: root.allowEmpty
        onSent: (text) => { field.text = ""; root.send(text); field.forceActiveFocus() }
    }

    DockButton {
        id: attachButton
        objectName: "compose-attach"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        icon: "plus"
        tooltip: "Attach an image or a file"
        visible: root.canAttach
        enabledTap: !root.busy
        onTapped: root.attach()
    }
    TextArea {
        id: field
        objectName: "compose-field"
        anchors.left: attachButton.visible ? attachButton.right : parent.left
        anchors.leftMargin: 8
        anchors.right: sendButton.left
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        placeholderText: root.hint
        placeholderTextColor: root.Qz.tokens.fgFaint
        color: root.Qz.tokens.fg
        font.family: "SchibstedGrotesk"
        font.pixelSize: Math.round(15 * root.Qz.textScale)
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        inputMethodHints: root.sentenceCase ? Qt.ImhNone : Qt.ImhNoAutoUppercase
        Accessible.name: "Write a line to the session"
        // Up to five lines, then it scrolls.
        height: Math.min(implicitHeight, topPadding + bottomPadding + 5 * Math.ceil(font.pixelSize * 1.3))
        background: Rectangle {
            radius: 12
            color: root.Qz.tokens.fill
            border.width: field.activeFocus ? 1 : 0
            border.color: root.Qz.tokens.ruleStrong
        }
        Keys.onPressed: (event) => {
            const action = rules.keyAction(event.key, event.modifiers)
            if (action === ComposeBarModel.Submit) {
                rules.submit()
                event.accepted = true
            } else if (action === ComposeBarModel.NewLine) {
                field.insert(field.cursorPosition, "\n")
                event.accepted = true
            }
        }
    }
    DockButton {
        id: sendButton
        objectName: "compose-send"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        icon: "arrow-up"
        tooltip: "Send line"
        filled: true
        active: rules.canSend
        enabledTap: rules.canSend
        onTapped: rules.submit()
    }
}
