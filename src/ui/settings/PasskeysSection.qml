pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Passkeys": the account's passkeys (each removable at once), then adding this computer as a
// passkey, and the recovery codes that came with it until "Done".
Column {
    id: root
    required property SettingsController viewModel
    readonly property bool withCodes: viewModel.newCodes.length > 0
    width: parent ? parent.width : 400

    QzSectionHeader { label: "Passkeys" }
    Item { width: 1; height: 8 }
    Item {
        width: parent.width
        height: 48
        visible: root.viewModel.passkeysView === SettingsController.PasskeysLoading
        QzSpinner { anchors.centerIn: parent; size: 18 }
    }
    QzErrorStrip {
        objectName: "passkeys-error"
        visible: root.viewModel.passkeysView === SettingsController.PasskeysError
        message: root.viewModel.passkeysError
        retryable: true
        onRetry: root.viewModel.loadCredentials()
    }
    QzText {
        objectName: "passkeys-empty"
        visible: root.viewModel.passkeysView === SettingsController.PasskeysEmpty
        text: "No passkeys registered."
        size: 15
        lineFactor: 2.4
        color: root.Qz.tokens.fgSoft
    }
    Repeater {
        model: root.viewModel.passkeysView === SettingsController.PasskeysList ? root.viewModel.passkeys : []
        delegate: Item {
            id: credentialRow
            required property string key // the passkey's id
            required property string label
            objectName: "passkey-row"
            width: root.width
            height: 48
            QzIcon {
                id: shield
                anchors.verticalCenter: parent.verticalCenter
                name: "shield-lock"
                size: 18; width: 18; height: 18
                color: root.Qz.tokens.fgSoft
            }
            QzText {
                objectName: "passkey-label"
                anchors.left: shield.right
                anchors.leftMargin: 10
                anchors.right: remove.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: credentialRow.label
                textFormat: Text.PlainText
                size: 15
                elide: Text.ElideRight
            }
            QzIconButton {
                id: remove
                objectName: "passkey-remove"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                tooltip: "Remove passkey"
                onTapped: root.viewModel.deleteCredential(credentialRow.key)
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }
        }
    }
    Item { width: 1; height: 16 }
    Column {
        width: parent.width
        spacing: 12
        visible: !root.withCodes
        QzErrorStrip {
            objectName: "passkey-add-error"
            visible: root.viewModel.addError.length > 0
            message: root.viewModel.addError
        }
        QzThemedButton {
            objectName: "passkey-add"
            look: QzThemedButton.Outlined
            label: "Add this computer as a passkey"
            actionable: !root.viewModel.addingThisDevice
            contentItem: QzSpinner { visible: root.viewModel.addingThisDevice; size: 16 }
            onPressed: root.viewModel.addThisDevicePasskey()
        }
    }
    Column {
        width: parent.width
        spacing: 12
        visible: root.withCodes
        QzText {
            text: "New recovery codes \u2014 store these safely."
            size: 15
            weight: 500
        }
        QzMonoPanel {
            objectName: "passkey-codes"
            text: root.viewModel.newCodesText
            align: Text.AlignHCenter
            selectable: true
        }
        QzThemedButton {
            objectName: "passkey-codes-done"
            look: QzThemedButton.TextOnly
            label: "Done"
            onPressed: root.viewModel.dismissCodes()
        }
    }
}
