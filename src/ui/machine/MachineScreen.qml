pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Chat
import Quenmar.Sessions
import Quenmar.Workspace
import Quenmar.Machine

// The page of one machine: the header with its name and state, the body for the state (the
// waiting field, the vitals, the workspace tabs and the session rows while connected), and the
// "New session" bar. Every rule is the view model's; names from the machine are plain text.
Item {
    id: root

    required property MachineScreenModel viewModel
    // Set by a page that can be popped; without it Back goes home.
    property var pop: null

    width: parent ? parent.width : 800
    height: parent ? parent.height : 600

    Connections {
        target: root.viewModel
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }
    Connections {
        target: root.viewModel.askField
        function onSessionActions(machineId, sessionId) { root.sessionActions(sessionId) }
    }

    MachineActions { id: machineActions; actions: root.viewModel.actions }
    WorkspaceSheets { id: workspaceSheets }

    function newSession() {
        if (!root.viewModel.connected) {
            QzSheets.showQzToast(root, root.viewModel.offlineStartMessage())
            return
        }
        SessionSheets.showNewSessionSheet(root, root.viewModel.newSessionSheet())
    }

    function showActions() {
        const vm = root.viewModel
        machineActions.showMachineActions(root, vm.conn, vm.machineId, vm.label, vm.lastSeenMs, vm.sessionCount,
                            vm.connected ? root.newSession : null)
    }

    function sessionActions(sessionId) {
        const row = root.viewModel.row(sessionId)
        if (row && root.viewModel.sessions)
            SessionSheets.showSessionActions(root, root.viewModel.sessions, row)
    }

    function tabChosen(kind, tabId) {
        const vm = root.viewModel
        if (kind === "unlock")
            workspaceSheets.showUnlockWorkspacesSheet(root, vm.unlockSheet()).then((ok) => vm.unlockClosed(ok))
        else if (kind === "unavailable")
            vm.reloadSyncStatus()
        else if (kind === "create")
            workspaceSheets.showCreateWorkspaceSheet(root, vm.createWorkspaceSheet())
        else
            vm.selectTab(tabId)
    }

    function tabHeld(kind) {
        if (kind === "workspace")
            workspaceSheets.showWorkspacesSheet(root, root.viewModel.workspacesSheet())
    }

    Rectangle { anchors.fill: parent; color: root.Qz.tokens.bg }

    QzGroundBar {
        id: top
        objectName: "machine-header"
        width: parent.width
        ground: root.viewModel.red ? Qz.Red : Qz.Paper
        QzHeader {
            width: parent.width
            back: true
            pop: root.pop
            titleItem: Column {
                spacing: 2
                QzText {
                    objectName: "machine-title"
                    width: parent.width
                    text: root.viewModel.title
                    textFormat: Text.PlainText
                    size: 20
                    weight: 700
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    spacing: 6
                    readonly property color ink: root.Qz.tokens[root.viewModel.wordColor]
                    QzDot {
                        id: dot
                        anchors.verticalCenter: parent.verticalCenter
                        color: parent.ink
                        filled: root.viewModel.wordFilled
                    }
                    QzText {
                        objectName: "machine-word"
                        text: root.viewModel.word
                        size: 13
                        color: dot.color
                    }
                }
            }
            actions: [
                QzGlyphButton {
                    objectName: "machine-files"
                    visible: root.viewModel.connected
                    icon: "folder"
                    tooltip: "Files"
                    onTapped: root.viewModel.openFiles()
                },
                QzGlyphButton {
                    objectName: "machine-actions"
                    icon: "more"
                    tooltip: "Machine actions"
                    onTapped: root.showActions()
                }
            ]
        }
    }

    Item {
        id: bodyArea
        anchors.top: top.bottom
        anchors.bottom: bar.top
        width: parent.width
        clip: true

        QzEmptyState {
            objectName: "machine-offline"
            anchors.fill: parent
            visible: root.viewModel.body === "offline"
            title: "This machine is offline."
            sub: root.viewModel.offlineLine
        }
        QzEmptyState {
            objectName: "machine-error"
            anchors.fill: parent
            visible: root.viewModel.body === "error"
            title: "Could not reach this machine."
            sub: "The connection dropped. It retries on its own; you can also ask it to try now."
            action: QzThemedButton {
                objectName: "machine-error-retry"
                label: "Try again"
                look: QzThemedButton.Outlined
                onPressed: root.viewModel.retry()
            }
        }
        QzSpinner {
            objectName: "machine-connecting"
            anchors.centerIn: parent
            visible: root.viewModel.body === "connecting"
            size: 24
        }
        Flickable {
            objectName: "machine-enroll"
            anchors.fill: parent
            visible: root.viewModel.body === "enrollNeeded"
            contentHeight: enrollColumn.height + 64
            clip: true
            QzMeasure {
                width: parent.width
                Column {
                    id: enrollColumn
                    x: 20; y: 32
                    width: Math.min(720, parent.width - 40)
                    spacing: 16
                    QzSentence {
                        width: parent.width
                        text: "This phone is not enrolled on it yet."
                        sub: "Run this once on the machine, then try again:"
                    }
                    EnrollPanel {
                        width: parent.width
                        // A panel's model for as long as the machine asks for enrolment.
                        viewModel: root.viewModel.body === "enrollNeeded" && root.viewModel.actions
                                   ? root.viewModel.actions.enrollPanel() : null
                    }
                    QzThemedButton {
                        objectName: "machine-enroll-retry"
                        label: "Try again"
                        look: QzThemedButton.Filled
                        onPressed: root.viewModel.retry()
                    }
                    QzText {
                        width: parent.width
                        text: "A machine only takes commands from devices it has been told about. That is what keeps a stolen login from opening a terminal."
                        wrapMode: Text.Wrap
                        size: 14
                        color: root.Qz.tokens.fgSoft
                    }
                }
            }
        }
        Flickable {
            objectName: "machine-list"
            anchors.fill: parent
            visible: root.viewModel.body === "connected"
            contentHeight: list.height
            boundsBehavior: Flickable.DragOverBounds
            Column {
                id: list
                width: parent.width
                AskField {
                    visible: root.viewModel.waitingIds.length > 0 && root.viewModel.askField !== null
                    height: visible ? implicitHeight : 0
                    field: root.viewModel.askField
                }
                VitalsStrip {
                    objectName: "vitals-strip"
                    viewModel: root.viewModel.vitals
                }
                MachineTabs {
                    objectName: "machine-tabs"
                    tabs: root.viewModel.tabs
                    onChosen: (kind, tabId) => root.tabChosen(kind, tabId)
                    onHeld: (kind) => root.tabHeld(kind)
                }
                Repeater {
                    model: root.viewModel.sessions ? root.viewModel.rows : null
                    // "row" comes from the row's role of the same name.
                    delegate: QzSessionRow {
                        required property string key
                        objectName: "machine-row-" + key
                        sessions: root.viewModel.sessions
                    }
                }
                QzSentence {
                    objectName: "machine-empty"
                    visible: root.viewModel.emptyTitle.length > 0
                    x: 20
                    topPadding: 24
                    width: parent.width - 40
                    text: root.viewModel.emptyTitle
                    sub: root.viewModel.emptyLine
                }
            }
        }
    }

    QzCommandBar {
        id: bar
        objectName: "machine-new-session"
        anchors.bottom: parent.bottom
        width: parent.width
        label: "New session"
        enabledTap: root.viewModel.connected
        onTapped: root.newSession()
        onDisabledTapped: QzSheets.showQzToast(root, root.viewModel.offlineStartMessage())
    }
}
