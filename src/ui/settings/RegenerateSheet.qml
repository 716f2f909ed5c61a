import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "New recovery codes": the account password; closes with the ten new codes.
Item {
    id: root
    property RegenerateModel viewModel
    width: parent ? parent.width : 400
    implicitHeight: form.implicitHeight

    Connections {
        target: root.viewModel
        function onGenerated(codes) { QzSheets.closeSheet(root, codes) }
    }

    QzSheetForm {
        id: form
        error: root.viewModel ? root.viewModel.error : ""
        busy: root.viewModel ? root.viewModel.busy : false
        label: "Generate new codes"
        onSubmit: if (root.viewModel) root.viewModel.go()
        SheetText { text: "Ten fresh codes replace every code you hold now." }
        QzField {
            label: "Account password"
            obscure: true
            fieldKey: "recovery-password"
            autofillHints: ["password"]
            onTextChanged: if (root.viewModel) root.viewModel.password = text
            onSubmitted: if (root.viewModel) root.viewModel.go()
        }
    }
}
