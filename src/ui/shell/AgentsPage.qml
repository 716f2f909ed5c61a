pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.ViewModel
import Quenmar.Chat
import Quenmar.Sessions
import Quenmar.Shell

// The agents place: what needs the user over the whole fleet (the red field), then the pinned,
// working and finished sessions.
Item {
    id: root
    required property ShellViewModel viewModel
    // None while the shell is being taken down, or mounted without its console.
    readonly property AgentsPageModel page: viewModel ? viewModel.agents : null
    signal addMachine()

    QzSpinner {
        objectName: "agents-loading"
        anchors.centerIn: parent
        size: 22
        visible: root.page?.phase === "loading"
    }
    QzEmptyState {
        objectName: "agents-error"
        anchors.fill: parent
        visible: root.page?.phase === "error"
        title: "Could not load your machines."
        sub: "Check your connection and try again."
        action: QzThemedButton {
            objectName: "agents-retry"
            look: QzThemedButton.Outlined
            label: "Try again"
            Accessible.role: Accessible.Button
            Accessible.name: label
            onPressed: root.page.refresh()
        }
    }
    QzEmptyState {
        objectName: "agents-empty"
        anchors.fill: parent
        visible: root.page?.phase === "empty"
        title: "Connect your first machine."
        sub: "Run two commands on any Linux box you own and it shows up here, ready for an agent. The code is good for 15 minutes."
        action: QzThemedButton {
            objectName: "agents-add-machine"
            label: "Add a machine"
            Accessible.role: Accessible.Button
            Accessible.name: label
            onPressed: root.addMachine()
        }
    }

    // The page as one list, so that only the rows in sight are made, each drawn by its kind.
    ListView {
        id: list
        objectName: "agents-page"
        anchors.fill: parent
        visible: root.page?.phase === "list"
        model: root.page ? root.page.rows : null
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        bottomMargin: 40
        delegate: AgentsPageRow {
            width: list.width
            page: root.page
            viewModel: root.viewModel
        }
    }
}
