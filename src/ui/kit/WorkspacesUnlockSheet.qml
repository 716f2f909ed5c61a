import QtQuick
import Quenmar.Kit

// The body of the unlock sheet: the account password, the error when there is one, and
// "Unlock" (a spinner while an attempt runs). The sheet closes with true once the model has
// unlocked; the model decides everything else.
Item {
    id: root
    // Set by the row that opens the sheet.
    property WorkspacesUnlockSheetModel viewModel
    readonly property bool busy: viewModel ? viewModel.busy : false
    readonly property string error: viewModel ? viewModel.error : ""
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    function submit() {
        if (root.viewModel)
            root.viewModel.attempt(field.text)
    }

    Connections {
        target: root.viewModel
        function onUnlocked() { QzSheets.closeSheet(root, true) }
    }

    Column {
        id: column
        x: 20
        width: root.width - 40
        QzField {
            id: field
            width: parent.width
            label: "Account password"
            obscure: true
            autofocus: true
            fieldKey: "ws-password"
            autofillHints: ["password"]
            onSubmitted: root.submit()
        }
        Item { width: 1; height: root.error.length > 0 ? 8 : 0 }
        QzText {
            objectName: "unlockError"
            visible: root.error.length > 0
            width: parent.width
            text: root.error
            size: 14
            lineFactor: 1.4
            wrapMode: Text.Wrap
            color: root.Qz.tokens.dangerText
        }
        Item { width: 1; height: 16 }
        QzThemedButton {
            objectName: "unlockButton"
            width: parent.width
            look: QzThemedButton.Filled
            label: "Unlock"
            actionable: !root.busy
            onPressed: root.submit()
            contentItem: QzSpinner {
                objectName: "unlockSpinner"
                visible: root.busy
                size: 16
                color: root.Qz.tokens.onFg
            }
        }
    }
}
