import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// Telegram, under "Notifications": link the account to a chat for pings, or unlink it.
Column {
    id: root
    required property TelegramModel viewModel
    // Loads its own data each time it is built.
    Component.onCompleted: if (root.viewModel) root.viewModel.load()
    width: parent ? parent.width : 400

    function unlink() {
        const vm = root.viewModel
        QzSheets.showQzConfirmSheet(root, {
            title: "Unlink Telegram",
            message: "Pings stop landing in that chat.",
            confirmLabel: "Unlink"
        }).then((confirmed) => { if (confirmed && vm) vm.unlink() })
    }

    SettingRow {
        objectName: "telegram-row"
        title: "Telegram"
        subtitle: root.viewModel.statusLine
        QzSpinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.viewModel.action === TelegramModel.Spinner
            size: 16
        }
        QzThemedButton {
            objectName: "telegram-unlink"
            visible: root.viewModel.action === TelegramModel.Unlink
            look: QzThemedButton.TextOnly
            label: "Unlink"
            onPressed: root.unlink()
        }
        QzThemedButton {
            objectName: "telegram-link"
            visible: root.viewModel.action === TelegramModel.Link
            look: QzThemedButton.Outlined
            label: "Link"
            onPressed: root.viewModel.link()
        }
    }
    SettingRow {
        objectName: "telegram-await"
        visible: root.viewModel.awaitingStart
        title: "Press Start in the Telegram chat, then \u2014"
        QzThemedButton {
            objectName: "telegram-done"
            look: QzThemedButton.TextOnly
            label: "Done"
            onPressed: root.viewModel.done()
        }
    }
    QzErrorStrip {
        objectName: "telegram-error"
        visible: root.viewModel.linkError.length > 0
        message: root.viewModel.linkError
    }
}
