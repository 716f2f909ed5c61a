import QtQuick
import Quenmar.Kit
import Quenmar.Chat
import Quenmar.Sessions
import Quenmar.Shell

// One row of the agents page's list, drawn by its kind (see AgentsPageModel's rows): the
// page's sentence, a waiting
// agent's question on the red ground, the red field's foot, the stale notice, the unlock row, a
// section's head or a session. Only the kind's own content is made.
Loader {
    id: entry
    property AgentsPageModel page
    property ShellViewModel viewModel
    required property string key
    required property string kind
    required property string title
    required property int count
    required property bool clearable
    required property var row
    required property string machineId
    required property string sessionId
    required property string machineLabel
    required property var block

    // False once the page's models are gone (the page is being taken down).
    readonly property bool live: page !== null && viewModel !== null
    active: live
    // A row is made over the frames that follow, a part per frame, instead of all at once: a
    // fleet's worth of waiting agents arriving together does not hold the window still while
    // their rows are made. The page's sentence comes at once.
    asynchronous: kind !== "top"
    sourceComponent: kind === "session" ? sessionRow
                   : kind === "top" ? top
                   : kind === "ask" ? askRow
                   : kind === "head" ? head
                   : kind === "askEnd" ? askEnd
                   : kind === "stale" ? staleBanner
                   : kind === "unlock" ? unlockRow : null

    // The sentence over the page: the red field's while agents wait, the quiet one otherwise.
    Component {
        id: top
        Column {
            QzOn {
                objectName: "ask-field"
                visible: entry.page && entry.page.waiting > 0 // qmllint disable unqualified
                ground: Qz.Red
                fill: true
                width: parent.width
                QzMeasure {
                    y: 20
                    width: parent.width
                    Column {
                        width: parent.width
                        QzSentence {
                            x: 20
                            width: parent.width - 40
                            text: entry.page ? entry.page.field.sentence : "" // qmllint disable unqualified
                            big: true
                        }
                        Item { width: 1; height: 16 }
                    }
                }
            }
            QzMeasure {
                visible: entry.page && entry.page.waiting === 0 // qmllint disable unqualified
                width: parent.width
                QzSentence {
                    objectName: "agents-sentence"
                    x: 20
                    y: 28
                    width: parent.width - 40
                    big: true
                    text: entry.page ? entry.page.quietTitle : "" // qmllint disable unqualified
                    sub: entry.page ? entry.page.quietLine : "" // qmllint disable unqualified
                }
            }
            Item { width: 1; height: entry.page && entry.page.waiting === 0 ? 60 : 0 } // qmllint disable unqualified
        }
    }
    Component {
        id: sessionRow
        QzSessionRow {
            sessions: entry.page ? entry.page.sessions : null // qmllint disable unqualified
            row: entry.row // qmllint disable unqualified
            opensSession: false
            onTapped: entry.viewModel.openMachineAt(entry.row.machineId, entry.row.sessionId) // qmllint disable unqualified
        }
    }
    Component {
        id: askRow
        QzOn {
            ground: Qz.Red
            fill: true
            QzMeasure {
                width: parent.width
                AskEntry {
                    width: parent.width
                    field: entry.page ? entry.page.field : null // qmllint disable unqualified
                    key: entry.key // qmllint disable unqualified
                    machineId: entry.machineId // qmllint disable unqualified
                    sessionId: entry.sessionId // qmllint disable unqualified
                    title: entry.title // qmllint disable unqualified
                    machineLabel: entry.machineLabel // qmllint disable unqualified
                    block: entry.block // qmllint disable unqualified
                }
            }
        }
    }
    Component {
        id: askEnd
        QzOn {
            ground: Qz.Red
            fill: true
            implicitHeight: 20
        }
    }
    Component {
        id: head
        QzListHead {
            title: entry.title // qmllint disable unqualified
            count: entry.count // qmllint disable unqualified
            action: QzButton {
                visible: entry.clearable // qmllint disable unqualified
                objectName: "agents-clear"
                label: "Clear"
                kind: QzButton.Ghost
                small: true
                Accessible.role: Accessible.Button
                Accessible.name: "Clear"
                onPressed: entry.page.clearFinished() // qmllint disable unqualified
            }
        }
    }
    Component {
        id: staleBanner
        QzStaleBanner {
            viewModel: entry.viewModel ? entry.viewModel.staleBanner : null // qmllint disable unqualified
            at: entry.page ? entry.page.staleAt : 0 // qmllint disable unqualified
        }
    }
    Component {
        id: unlockRow
        QzMeasure {
            WorkspacesUnlockRow {
                width: parent.width
                viewModel: entry.viewModel ? entry.viewModel.unlockRow : null // qmllint disable unqualified
                message: !entry.page || entry.page.unlockText.startsWith("Workspaces locked") ? "" : entry.page.unlockText // qmllint disable unqualified
            }
        }
    }
}
