pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit

// A compact one-line text field of the desktop. Every edit calls `changed` and tells a
// confirmation around it; Enter calls `submitted`. `autofillHints` ("username", "email",
// "password", "newPassword") tell the input method what kind of entry this is. Inside a
// scrolling view, the caret is kept clear of the view's edges.
TextField {
    id: root
    property string hint: ""
    property bool obscure: false
    property bool compact: false
    property bool autofocus: false
    property real fixedWidth: -1
    property var autofillHints: []
    // The name assistive technology reads; the hint when empty.
    property string accessibleName: ""
    readonly property alias model: fieldModel
    signal submitted(string text)
    signal edited(string text)

    placeholderText: hint
    Accessible.name: accessibleName.length > 0 ? accessibleName : hint
    echoMode: obscure ? TextInput.Password : TextInput.Normal
    passwordCharacter: "\u2022"
    inputMethodHints: fieldModel.inputMethodHints
    font.family: "SchibstedGrotesk"
    // Editable text keeps whole pixel sizes.
    font.pixelSize: Math.round((compact ? 13 : 14) * Qz.textScale)
    color: Qz.tokens.fg
    placeholderTextColor: Qz.tokens.fgFaint
    selectionColor: Qz.theme.selection
    selectedTextColor: Qz.tokens.fg
    leftPadding: compact ? 9 : Qz.theme.inputPadH
    rightPadding: leftPadding
    topPadding: compact ? 5 : 8
    bottomPadding: topPadding
    implicitWidth: fixedWidth > 0 ? fixedWidth : 200
    width: fixedWidth > 0 ? fixedWidth : implicitWidth
    focus: autofocus
    Component.onCompleted: if (autofocus) forceActiveFocus()
    onTextEdited: {
        root.edited(text)
        QzKit.dialogChanged(root)
    }
    onAccepted: root.submitted(text)
    onActiveFocusChanged: if (activeFocus) QzKit.revealCaret(root)
    onCursorRectangleChanged: if (activeFocus) QzKit.revealCaret(root)

    QzFieldModel {
        id: fieldModel
        obscure: root.obscure
        autofillHints: root.autofillHints
    }
    cursorDelegate: Rectangle {
        width: 1.5
        color: root.Qz.tokens.fg
        visible: root.activeFocus && root.cursorVisible
    }
    background: Rectangle {
        objectName: "inputFrame"
        radius: 9
        color: root.Qz.tokens.fill
        border.width: root.activeFocus ? 1.5 : 1
        border.color: root.activeFocus ? root.Qz.tokens.fg : root.Qz.tokens.ruleStrong
    }
}
