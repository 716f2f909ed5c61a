import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// The sections of the settings screen, top to bottom.
Column {
    id: root
    required property SettingsController viewModel
    width: parent ? parent.width : 680

    AccountSection { objectName: "account-section"; viewModel: root.viewModel }
    PasskeysSection { objectName: "passkeys-section"; viewModel: root.viewModel }
    RecoverySection { objectName: "recovery-section"; viewModel: root.viewModel.recovery }
    SessionsSection { objectName: "sessions-section"; viewModel: root.viewModel.sessions }

    QzSectionHeader { label: "Notifications" }
    SettingRow {
        objectName: "push-row"
        title: "Push notifications"
        subtitle: "Get pinged when an agent needs you."
        // Reads the stored choice each time the row is built.
        Component.onCompleted: root.viewModel.push.load()
        QzToggle {
            objectName: "push-toggle"
            label: "Push notifications"
            value: root.viewModel.push.value
            actionable: root.viewModel.push.ready
            onChanged: (on) => root.viewModel.push.change(on)
        }
    }
    TelegramSection { objectName: "telegram-section"; viewModel: root.viewModel.telegram }

    QzSectionHeader { label: "Appearance" }
    Item { width: 1; height: 12 }
    QzTabs {
        objectName: "theme-tabs"
        tabs: root.viewModel.theme.tabs
        selected: root.viewModel.theme.selected
        onSelect: (index) => root.viewModel.theme.choose(index)
    }

    UpdatesSection { objectName: "updates-section"; viewModel: root.viewModel.updates }
    ThisDeviceSection { viewModel: root.viewModel.thisDevice }

    QzSectionHeader { label: "Machines" }
    Column {
        width: parent.width
        spacing: 6
        topPadding: 12
        bottomPadding: 12
        QzText { text: "Manage machines in web"; size: 15; weight: 500 }
        TextEdit {
            objectName: "web-console"
            width: parent.width
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            text: root.viewModel.webConsole
            font.family: "JetBrainsMono"
            font.pixelSize: 13
            color: root.Qz.tokens.fg
            selectionColor: root.Qz.tokens.ruleStrong
            wrapMode: TextEdit.WrapAnywhere
        }
        QzText {
            width: parent.width
            text: "Pair, rename and remove machines from the fleet screen \u2014 the web console does the same from a bigger keyboard."
            size: 13.5
            lineFactor: 1.4
            wrapMode: Text.Wrap
            color: root.Qz.tokens.fgSoft
        }
    }

    QzSectionHeader { label: "Help" }
    QzLinkRow { label: "Documentation"; onTapped: root.viewModel.openDocs() }
    QzLinkRow { label: "Help & support"; onTapped: root.viewModel.openSupport() }

    QzSectionHeader { label: "Legal" }
    QzLinkRow { label: "Privacy Policy"; onTapped: root.viewModel.openPrivacy() }
    QzLinkRow { label: "Terms of Service"; onTapped: root.viewModel.openTerms() }

    DangerZone { objectName: "danger-zone"; viewModel: root.viewModel }

    Item { width: 1; height: 24 }
    QzThemedButton {
        objectName: "settings-logout"
        look: QzThemedButton.TextOnly
        label: "Log out"
        textColor: root.Qz.tokens.dangerText
        actionable: !root.viewModel.signingOut
        contentItem: QzSpinner { visible: root.viewModel.signingOut; size: 16 }
        onPressed: root.viewModel.logout()
    }
    Item { width: 1; height: 24 }
}
