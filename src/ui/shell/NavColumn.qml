
import QtQuick
import Quenmar.Kit
import Quenmar.Console
import Quenmar.Shell

// The console's navigation column: the wordmark, the places with their counts, "New session",
// "Go to…" and the account row with the theme switch.
Rectangle {
    id: root
    required property ShellViewModel viewModel
    // The account popover, reached by its menu's item (a component instantiated by the popover).
    readonly property Item accountPopover: account
    readonly property bool dark: Qz.edition === 1
    color: Qz.tokens.bg

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: root.Qz.tokens.rule
    }

    component Place: Item {
        id: place
        required property string name
        required property string label
        required property ShellViewModel viewModel
        property Item trailing: null
        readonly property bool selected: viewModel.deskPlace === name && viewModel.openMachine === ""
        objectName: "nav-" + name
        width: parent.width
        height: 36
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.selected: selected
        Accessible.onPressAction: place.viewModel.selectPlace(name)
        Row {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            QzText {
                text: place.label
                size: 15
                weight: place.selected ? 700 : 500
                color: place.selected || hover.hovered ? place.Qz.tokens.fg : place.Qz.tokens.fgSoft
                Accessible.ignored: true
                Rectangle {
                    visible: place.selected
                    anchors.top: parent.bottom
                    width: parent.width
                    height: 1.5
                    color: place.Qz.tokens.fg
                }
            }
            Item {
                width: childrenRect.width
                height: childrenRect.height
                anchors.verticalCenter: parent.verticalCenter
                data: place.trailing ? [place.trailing] : []
            }
        }
        QzHover {
            id: hover
            anchors.fill: parent
            tappable: true
            onTapped: place.viewModel.selectPlace(place.name)
        }
    }

    Column {
        id: top
        width: parent.width - 1
        y: 20
        QzWordmark {
            x: 20
            size: 19
        }
        Item { width: 1; height: 28 }
        Place { viewModel: root.viewModel;
            name: "agents"
            label: "Agents"
            trailing: QzCount {
                visible: root.viewModel.waiting >= 1
                count: root.viewModel.waiting
            }
        }
        Place { viewModel: root.viewModel; name: "machines"; label: "Machines" }
        Place { viewModel: root.viewModel;
            name: "pinned"
            label: "Pinned"
            trailing: QzText {
                visible: root.viewModel.pinnedCount >= 1
                text: String(root.viewModel.pinnedCount)
                size: 13
                color: root.Qz.tokens.fgFaint
            }
        }
        Place { viewModel: root.viewModel; name: "settings"; label: "Settings" }
    }

    Column {
        width: parent.width - 1
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 12
        QzThemedButton {
            objectName: "nav-new-session"
            x: 16
            width: parent.width - 32
            label: "New session"
            // The button draws its own disabled look.
            actionable: root.viewModel.canNewSession
            Accessible.role: Accessible.Button
            Accessible.name: "New session"
            onPressed: root.viewModel.newSession("")
        }
        Rectangle {
            id: goTo
            objectName: "nav-goto"
            x: 16
            width: parent.width - 32
            height: 34
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: goToHover.hovered ? Qz.tokens.ruleStrong : Qz.tokens.rule
            Accessible.role: Accessible.Button
            Accessible.name: "Go to…"
            Accessible.onPressAction: root.viewModel.goTo()
            Row {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                QzIcon { name: "search"; size: 14; width: 14; height: 14; color: root.Qz.tokens.fgSoft }
                QzText { text: "Go to…"; size: 14; color: root.Qz.tokens.fgSoft; Accessible.ignored: true }
            }
            QzText {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.goToHint
                mono: true
                size: 12
                color: root.Qz.tokens.fgFaint
                Accessible.ignored: true
            }
            QzHover { id: goToHover; anchors.fill: parent; tappable: true; onTapped: root.viewModel.goTo() }
        }
        Rectangle { width: parent.width; height: 1; color: root.Qz.tokens.rule }
        Item {
            x: 16
            width: parent.width - 32
            height: 30
            QzPopover {
                id: account
                objectName: "nav-account"
                anchors.left: parent.left
                anchors.right: toggle.left
                anchors.rightMargin: 8
                height: parent.height
                // Beside the column, level with the account row: nothing of the column is covered.
                align: QzPopoverState.Beside
                besideOf: root
                above: true
                panelWidth: 180
                Accessible.role: Accessible.Button
                Accessible.name: root.viewModel.accountEmail.length > 0 ? root.viewModel.accountEmail : "Signed in"
                QzText {
                    width: account.width
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.accountEmail.length > 0 ? root.viewModel.accountEmail : "Signed in"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    size: 14
                    color: root.Qz.tokens.fgSoft
                    Accessible.ignored: true
                }
                QzHover {
                    anchors.fill: parent
                    tappable: true
                    tooltip: root.viewModel.accountEmail
                    onTapped: account.toggle()
                }
                menu: Component {
                    QzMenuItem {
                        objectName: "nav-sign-out"
                        label: "Sign out"
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: "Sign out"
                        // The popover instantiates this item in its own context, so the
                        // component cannot be bound; root is reached through the file's scope.
                        onTapped: {
                            root.accountPopover.close() // qmllint disable unqualified
                            root.viewModel.signOut() // qmllint disable unqualified
                        }
                    }
                }
            }
            // The console's theme toggle, the one the machine view and the pinned wall place;
            // a page without the console's controls flips the theme through its own commands.
            Item {
                id: toggle
                anchors.right: parent.right
                width: toggleLoader.implicitWidth
                height: parent.height
                Loader {
                    id: toggleLoader
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: root.viewModel.tools && root.viewModel.tools.themeToggle ? themeToggle : ownToggle
                }
                Component {
                    id: themeToggle
                    ThemeToggleButton { viewModel: root.viewModel.tools.themeToggle } // qmllint disable unqualified
                }
                Component {
                    id: ownToggle
                    QzBarGlyph {
                        objectName: "nav-theme"
                        icon: root.dark ? "sun" : "moon" // qmllint disable unqualified
                        tooltip: root.dark ? "Switch to light" : "Switch to dark" // qmllint disable unqualified
                        onTapped: root.viewModel.toggleTheme() // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
