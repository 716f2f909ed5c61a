pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit

// A captioned one-line text field of forms. `inputAction` labels the keyboard's action key
// (QzFieldModel.Next, Done, Go, Search, Send) and with Next, submitting moves the keyboard
// focus on to the next field; `autofillHints` ("username", "email", "password",
// "newPassword") tell the input method what kind of entry this is.
Column {
    id: root
    property string label: ""
    property string hint: ""
    property bool obscure: false
    property bool mono: false
    property int keyboardType: Qt.ImhNone
    property int inputAction: QzFieldModel.Unspecified
    property bool autofocus: false
    property string fieldKey: ""
    property var autofillHints: []
    property alias text: input.text
    readonly property alias input: input
    readonly property alias model: fieldModel
    signal submitted(string text)
    spacing: 8
    width: parent ? parent.width : 320

    QzFieldModel {
        id: fieldModel
        keyboardType: root.keyboardType
        mono: root.mono
        obscure: root.obscure
        autofillHints: root.autofillHints
        inputAction: root.inputAction
    }

    QzText {
        text: root.label
        size: 14
        weight: 600
        color: root.Qz.tokens.fg
    }
    TextField {
        id: input
        objectName: root.fieldKey.length > 0 ? root.fieldKey : "fieldInput"
        width: root.width
        Accessible.name: root.label
        placeholderText: root.hint
        placeholderTextColor: root.Qz.tokens.fgFaint
        echoMode: root.obscure ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        inputMethodHints: fieldModel.inputMethodHints
        EnterKey.type: fieldModel.enterKeyType
        font.family: root.mono ? "JetBrainsMono" : "SchibstedGrotesk"
        // Editable text keeps whole pixel sizes.
        font.pixelSize: Math.round((root.mono ? 15 : 16) * root.Qz.textScale)
        font.weight: root.mono ? 500 : 400
        color: root.Qz.tokens.fg
        selectionColor: root.Qz.theme.selection
        selectedTextColor: root.Qz.tokens.fg
        selectByMouse: true
        leftPadding: root.Qz.theme.inputPadH
        rightPadding: root.Qz.theme.inputPadH
        topPadding: root.Qz.theme.inputPadV
        bottomPadding: root.Qz.theme.inputPadV
        Component.onCompleted: if (root.autofocus) forceActiveFocus()
        onAccepted: {
            root.submitted(text)
            if (fieldModel.focusNextOnSubmit) {
                const next = input.nextItemInFocusChain(true)
                if (next)
                    next.forceActiveFocus(Qt.TabFocusReason)
            }
        }
        onTextEdited: QzKit.dialogChanged(input)
        // A scrolling form around the field keeps its caret in view, clear of the edges.
        onActiveFocusChanged: if (activeFocus) QzKit.revealCaret(input)
        onCursorRectangleChanged: if (activeFocus) QzKit.revealCaret(input)
        cursorDelegate: Rectangle {
            width: 1.5
            color: root.Qz.tokens.fg
            visible: input.activeFocus && input.cursorVisible
        }
        background: Rectangle {
            radius: 9
            color: root.Qz.tokens.fill
            border.width: input.activeFocus ? 1.5 : 1
            border.color: input.activeFocus ? root.Qz.tokens.fg : root.Qz.tokens.ruleStrong
        }
    }
}
