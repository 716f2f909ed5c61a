pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Console
import Quenmar.Chat
import Quenmar.Sessions

// The sessions of a machine beside its terminal: the waiting ones in the ask field, then
// "Working" and "Finished" (with "Clear"), each a session row.
Flickable {
    id: root
    required property SessionListModel viewModel
    objectName: "session-list"
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: root.width

        AskField {
            visible: root.viewModel.hasWaiting
            width: parent.width
            field: root.viewModel.askField
        }
        QzListHead {
            objectName: "list-working"
            visible: root.viewModel.running.count > 0
            width: parent.width
            title: "Working"
            count: root.viewModel.running.count
        }
        Repeater {
            model: root.viewModel.running
            delegate: QzSessionRow {
                id: runningRow
                objectName: "list-" + runningRow.row.sessionId
                width: column.width
                sessions: root.viewModel.sessions
                selected: runningRow.row.sessionId === root.viewModel.currentId
                opensSession: false
                onTapped: root.viewModel.show(runningRow.row.sessionId)
            }
        }
        QzListHead {
            objectName: "list-finished"
            visible: root.viewModel.finished.count > 0
            width: parent.width
            title: "Finished"
            count: root.viewModel.finished.count
            action: QzButton {
                objectName: "list-clear"
                kind: QzButton.Ghost
                small: true
                label: "Clear"
                onPressed: root.viewModel.clear()
            }
        }
        Repeater {
            model: root.viewModel.finished
            delegate: QzSessionRow {
                id: finishedRow
                objectName: "list-" + finishedRow.row.sessionId
                width: column.width
                sessions: root.viewModel.sessions
                selected: finishedRow.row.sessionId === root.viewModel.currentId
                opensSession: false
                onTapped: root.viewModel.show(finishedRow.row.sessionId)
            }
        }
        Item { width: 1; height: 32 }
    }
}
