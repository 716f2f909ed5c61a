pragma ComponentBehavior: Bound
import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// The session views on the page of an edition: a vitals strip over a list of session rows;
// the sheets open over it from the functions below.
Item {
    id: page
    required property SessionsViewModel sessions
    required property var rows
    required property VitalsStripModel vitals
    property int edition: Qz.Light
    width: 760
    height: 980

    function openActions(index) { SessionSheets.showSessionActions(list.itemAt(index), page.sessions, page.rows[index]) }
    function openJump(model) { SessionSheets.showJumpSheet(page, model) }
    function openNewSession(model) { SessionSheets.showNewSessionSheet(page, model) }
    function openFact(key) { strip.open(key) }

    QzEdition {
        anchors.fill: parent
        edition: page.edition
        QzOn {
            anchors.fill: parent
            ground: Qz.Paper
            fill: true
            Column {
                width: parent.width
                VitalsStrip {
                    id: strip
                    objectName: "vitals-strip"
                    viewModel: page.vitals
                }
                Repeater {
                    id: list
                    model: page.rows
                    QzSessionRow {
                        required property var modelData
                        required property int index
                        objectName: "row-" + index
                        sessions: page.sessions
                        row: modelData
                        selected: index === 1
                        opensSession: false
                    }
                }
            }
        }
    }
}
