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
    readonly property AgentsPageModel page: viewModel.agents
    signal addMachine()

    QzSpinner {
        objectName: "agents-loading"
        anchors.centerIn: parent
        size: 22
        visible: root.page.phase === "loading"
    }
    QzEmptyState {
        objectName: "agents-error"
        anchors.fill: parent
        visible: root.page.phase === "error"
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
        visible: root.page.phase === "empty"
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

    component Section: Column {
        id: section
        required property string title
        required property KeyedListModel rows
        property bool clearable: false
        width: parent.width
        visible: rows.count > 0
        QzListHead {
            width: section.width
            title: section.title
            count: section.rows.count
            action: QzButton {
                visible: section.clearable
                objectName: "agents-clear"
                label: "Clear"
                kind: QzButton.Ghost
                small: true
                Accessible.role: Accessible.Button
                Accessible.name: "Clear"
                onPressed: root.page.clearFinished()
            }
        }
        Repeater {
            model: section.rows
            delegate: QzSessionRow {
                id: sessionRow
                width: section.width
                sessions: root.page.sessions
                opensSession: false
                onTapped: root.viewModel.openMachineAt(sessionRow.row.machineId, sessionRow.row.sessionId)
            }
        }
    }

    Flickable {
        id: list
        objectName: "agents-page"
        anchors.fill: parent
        visible: root.page.phase === "list"
        contentHeight: column.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: list.width
            AskField {
                visible: root.page.waiting > 0
                width: column.width
                field: root.page.field
            }
            QzMeasure {
                visible: root.page.waiting === 0
                width: column.width
                QzSentence {
                    objectName: "agents-sentence"
                    x: 20
                    y: 28
                    width: parent.width - 40
                    big: true
                    text: root.page.quietTitle
                    sub: root.page.quietLine
                }
            }
            Item { width: 1; height: root.page.waiting === 0 ? 60 : 0 }
            QzStaleBanner {
                visible: root.page.stale
                width: column.width
                viewModel: root.viewModel.staleBanner
                at: root.page.staleAt
            }
            QzMeasure {
                visible: root.page.unlockText.length > 0
                width: column.width
                WorkspacesUnlockRow {
                    width: parent.width
                    viewModel: root.viewModel.unlockRow
                    message: root.page.unlockText.startsWith("Workspaces locked") ? "" : root.page.unlockText
                }
            }
            Section { title: "Pinned"; rows: root.page.pinned }
            Section { title: "Working"; rows: root.page.working }
            Section { title: "Finished"; rows: root.page.finished; clearable: true }
        }
    }
}
