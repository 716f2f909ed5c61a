import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The inline row that unlocks a machine's workspaces with the account password: the note, the
// field, "Unlock" and the error of the last attempt. The kit's unlock model runs the attempt.
Row {
    id: root
    required property WorkspacesUnlockSheetModel viewModel
    property string note: ""
    objectName: "workspace-unlock"
    spacing: 8
    height: 28

    Connections {
        target: root.viewModel
        function onUnlocked() { field.text = "" }
    }

    QzText {
        objectName: "workspace-unlock-note"
        visible: root.note.length > 0
        text: root.note
        size: 12
        anchors.verticalCenter: parent.verticalCenter
        color: root.Qz.tokens.fgSoft
    }
    QzInput {
        id: field
        objectName: "workspace-unlock-password"
        hint: "password"
        accessibleName: "Account password"
        autofillHints: ["password"]
        obscure: true
        compact: true
        fixedWidth: 160
        anchors.verticalCenter: parent.verticalCenter
        onSubmitted: if (!root.viewModel.busy) root.viewModel.attempt(field.text)
    }
    QzButton {
        objectName: "workspace-unlock-button"
        kind: QzButton.Primary
        small: true
        label: "Unlock"
        actionable: !root.viewModel.busy
        anchors.verticalCenter: parent.verticalCenter
        onPressed: root.viewModel.attempt(field.text)
    }
    QzText {
        objectName: "workspace-unlock-error"
        visible: root.viewModel.error.length > 0
        text: root.viewModel.error
        size: 12
        anchors.verticalCenter: parent.verticalCenter
        color: root.Qz.tokens.dangerText
    }
}
