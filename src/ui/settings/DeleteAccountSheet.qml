import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Delete account": the account's e-mail and password typed again; the button arms only for
// them. Submitting a field from the keyboard does nothing. Closes with true once deleted.
Item {
    id: root
    property DeleteAccountModel viewModel
    readonly property bool busy: viewModel ? viewModel.busy : false
    readonly property string error: viewModel ? viewModel.error : ""
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    Connections {
        target: root.viewModel
        function onDeleted() { QzSheets.closeSheet(root, true) }
    }

    Column {
        id: column
        x: 20
        width: root.width - 40
        spacing: 14
        SheetText {
            objectName: "deletePrompt"
            text: root.viewModel ? root.viewModel.prompt : ""
        }
        QzField {
            label: "Current password"
            obscure: true
            fieldKey: "delete-password"
            autofillHints: ["password"]
            onTextChanged: if (root.viewModel) root.viewModel.password = text
        }
        QzField {
            label: "Your email"
            keyboardType: Qt.ImhEmailCharactersOnly
            mono: true
            fieldKey: "delete-confirm-email"
            onTextChanged: if (root.viewModel) root.viewModel.confirmEmail = text
        }
        QzErrorStrip {
            objectName: "deleteError"
            visible: root.error.length > 0
            message: root.error
        }
        QzThemedButton {
            objectName: "deleteSubmit"
            width: parent.width
            look: QzThemedButton.Filled
            label: "Delete my account"
            actionable: !!root.viewModel && root.viewModel.armed && !root.busy
            onPressed: if (root.viewModel) root.viewModel.submit()
            contentItem: QzSpinner {
                visible: root.busy
                size: 16
                color: root.Qz.tokens.onFg
            }
        }
    }
}
