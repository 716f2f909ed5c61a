import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Change email": the new e-mail, starting with the current one, and the current password.
// The sheet closes with the e-mail the service answered.
Item {
    id: root
    // Set by the section that opens the sheet.
    property ChangeEmailModel viewModel
    width: parent ? parent.width : 400
    implicitHeight: form.implicitHeight
    onViewModelChanged: if (viewModel) emailField.text = viewModel.newEmail

    Connections {
        target: root.viewModel
        function onSaved(email) { QzSheets.closeSheet(root, email) }
    }

    QzSheetForm {
        id: form
        error: root.viewModel ? root.viewModel.error : ""
        busy: root.viewModel ? root.viewModel.busy : false
        label: "Change email"
        onSubmit: if (root.viewModel) root.viewModel.save()
        QzField {
            id: emailField
            label: "New email"
            keyboardType: Qt.ImhEmailCharactersOnly
            mono: true
            fieldKey: "account-new-email"
            autofillHints: ["email"]
            onTextChanged: if (root.viewModel) root.viewModel.newEmail = text
        }
        QzField {
            label: "Current password"
            obscure: true
            fieldKey: "account-email-password"
            autofillHints: ["password"]
            onTextChanged: if (root.viewModel) root.viewModel.password = text
            onSubmitted: if (root.viewModel) root.viewModel.save()
        }
    }
}
