import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Change password": the current and the new password. The sheet closes with the empty text,
// or with the sentence of a failed re-encryption of the workspace key.
Item {
    id: root
    property ChangePasswordModel viewModel
    width: parent ? parent.width : 400
    implicitHeight: form.implicitHeight

    Connections {
        target: root.viewModel
        function onFinished(result) { QzSheets.closeSheet(root, result) }
    }

    QzSheetForm {
        id: form
        error: root.viewModel ? root.viewModel.error : ""
        busy: root.viewModel ? root.viewModel.busy : false
        label: "Change password"
        onSubmit: if (root.viewModel) root.viewModel.save()
        SheetText {
            text: "Every other signed-in session is revoked. Workspace names stay locked until you unlock them with the new password."
        }
        QzField {
            label: "Current password"
            obscure: true
            fieldKey: "account-current-password"
            autofillHints: ["password"]
            onTextChanged: if (root.viewModel) root.viewModel.current = text
        }
        QzField {
            label: "New password"
            obscure: true
            fieldKey: "account-next-password"
            autofillHints: ["newPassword"]
            onTextChanged: if (root.viewModel) root.viewModel.next = text
            onSubmitted: if (root.viewModel) root.viewModel.save()
        }
    }
}
