pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit

// A captioned one-line text field of forms.
Column {
    id: root
    property string label: ""
    property string hint: ""
    property bool obscure: false
    property bool mono: false
    property int keyboardType: Qt.ImhNone
    property bool autofocus: false
    property string fieldKey: ""
    property var autofillHints: []
    property alias text: input.text
    readonly property alias input: input
    signal submitted(string text)
    spacing: 8
    width: parent ? parent.width : 320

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
        inputMethodHints: root.keyboardType
                          | (root.mono ? (Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase) : 0)
                          | (root.obscure ? (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText) : 0)
        font.family: root.mono ? "JetBrainsMono" : "SchibstedGrotesk"
        font.pointSize: (root.mono ? 15 : 16) * 0.75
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
        onAccepted: root.submitted(text)
        onTextEdited: QzKit.dialogChanged(input)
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
