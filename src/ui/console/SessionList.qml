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
            visible: root.viewModel.running.length > 0
            width: parent.width
            title: "Working"
            count: root.viewModel.running.length
        }
        Repeater {
            model: root.viewModel.running
            delegate: QzSessionRow {
                required property var modelData
                objectName: "list-" + modelData.sessionId
                width: column.width
                sessions: root.viewModel.sessions
                row: modelData
                selected: modelData.sessionId === root.viewModel.currentId
                opensSession: false
                onTapped: root.viewModel.show(modelData.sessionId)
            }
        }
        QzListHead {
            objectName: "list-finished"
            visible: root.viewModel.finished.length > 0
            width: parent.width
            title: "Finished"
            count: root.viewModel.finished.length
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
                required property var modelData
                objectName: "list-" + modelData.sessionId
                width: column.width
                sessions: root.viewModel.sessions
                row: modelData
                selected: modelData.sessionId === root.viewModel.currentId
                opensSession: false
                onTapped: root.viewModel.show(modelData.sessionId)
            }
        }
        Item { width: 1; height: 32 }
    }
}
