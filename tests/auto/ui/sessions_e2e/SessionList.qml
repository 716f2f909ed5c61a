pragma ComponentBehavior: Bound
import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// A machine's sessions as rows, fed from outside, with the new-session sheet opened over them.
Item {
    id: page
    required property SessionsViewModel sessions
    property var rows: []
    width: 720
    height: 900

    function openNewSession(model) { SessionSheets.showNewSessionSheet(page, model) }

    QzOn {
        anchors.fill: parent
        ground: Qz.Paper
        fill: true
        Column {
            width: parent.width
            Repeater {
                model: page.rows
                QzSessionRow {
                    required property var modelData
                    objectName: "row-" + modelData.sessionId
                    sessions: page.sessions
                    row: modelData
                    opensSession: false
                }
            }
        }
    }
}
