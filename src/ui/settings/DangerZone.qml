import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Delete account": the warning and the row that opens the deletion sheet.
Column {
    id: root
    required property SettingsController viewModel
    width: parent ? parent.width : 400

    function deleteAccount() {
        const vm = root.viewModel
        QzSheets.showQzSheet(root, {
            title: "Delete account",
            body: Qt.resolvedUrl("DeleteAccountSheet.qml").toString(),
            properties: { viewModel: vm.newDeleteSheet() }
        }).then((result) => { if (vm) vm.deleteSheetClosed(result) })
    }

    QzSectionHeader { label: "Delete account" }
    Item { width: 1; height: 12 }
    QzText {
        width: parent.width
        text: "Deleting the account removes every machine, session and passkey. This cannot be undone."
        size: 15
        lineFactor: 1.4
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fgSoft
    }
    QzLinkRow { objectName: "danger-delete"; label: "Delete account"; onTapped: root.deleteAccount() }
}
