import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Account": the e-mail ("—" when it could not be loaded) and the rows that open the e-mail
// and password sheets (usable while the e-mail loads).
Column {
    id: root
    required property SettingsController viewModel
    width: parent ? parent.width : 400

    function changeEmail() {
        const vm = root.viewModel
        QzSheets.showQzSheet(root, {
            title: "Change email",
            body: Qt.resolvedUrl("ChangeEmailSheet.qml").toString(),
            properties: { viewModel: vm.newEmailSheet() }
        }).then((result) => { if (vm) vm.emailSheetClosed(result) })
    }
    function changePassword() {
        const vm = root.viewModel
        QzSheets.showQzSheet(root, {
            title: "Change password",
            body: Qt.resolvedUrl("ChangePasswordSheet.qml").toString(),
            properties: { viewModel: vm.newPasswordSheet() }
        }).then((result) => { if (vm) vm.passwordSheetClosed(result) })
    }

    QzSectionHeader { label: "Account" }
    Item {
        width: parent.width
        height: 48
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            visible: root.viewModel.emailLoading
            QzSpinner { anchors.verticalCenter: parent.verticalCenter; size: 14 }
            QzText { text: "Loading\u2026"; size: 15; color: root.Qz.tokens.fgSoft }
        }
        QzText {
            objectName: "account-email"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            visible: !root.viewModel.emailLoading
            text: root.viewModel.emailText
            textFormat: Text.PlainText
            size: 16
            weight: 500
            elide: Text.ElideRight
        }
    }
    Rectangle { width: parent.width; height: 1; color: root.Qz.tokens.rule }
    QzLinkRow { objectName: "account-change-email"; label: "Change email"; onTapped: root.changeEmail() }
    QzLinkRow { objectName: "account-change-password"; label: "Change password"; onTapped: root.changePassword() }
}
