pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Settings
import Quenmar.Shell

// The page at "/machines" until the desktop console is built: one line saying so, what the
// location asks to show, and "Sign out"; at the settings place, the settings column under its
// title.
Rectangle {
    id: root

    required property ShellViewModel viewModel

    color: Qz.tokens.bg

    // The settings place: its page is made the first time it is shown and kept.
    Repeater {
        model: root.viewModel.settingsPage ? [root.viewModel.settingsPage] : []
        delegate: Item {
            id: settingsPage
            required property SettingsController modelData
            objectName: "shell-settings"
            visible: !!root.viewModel.settings
            width: root.width
            height: root.height
            QzText {
                id: settingsTitle
                x: 24
                y: 18
                text: "Settings"
                size: 22
                weight: 800
            }
            SettingsScreen {
                anchors.top: settingsTitle.bottom
                anchors.topMargin: 8
                anchors.bottom: parent.bottom
                width: parent.width
                embedded: true
                viewModel: settingsPage.modelData
            }
        }
    }

    Column {
        visible: !root.viewModel.settings
        anchors.centerIn: parent
        width: Math.min(440, root.width - 48)
        spacing: 20
        QzWordmark { size: 19 }
        QzText {
            objectName: "shell-placeholder"
            width: parent.width
            wrapMode: Text.Wrap
            size: 16
            lineFactor: 1.45
            text: "You are signed in. The console with your machines and sessions comes in a later version."
        }
        QzText {
            objectName: "shell-location"
            width: parent.width
            wrapMode: Text.WrapAnywhere
            mono: true
            size: 13
            color: root.Qz.tokens.fgSoft
            visible: text.length > 0
            text: root.viewModel.summary
        }
        QzThemedButton {
            objectName: "shell-sign-out"
            look: QzThemedButton.Outlined
            label: "Sign out"
            onPressed: root.viewModel.signOut()
        }
    }
}
