pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// One machine's facts in a row that scrolls sideways: the daemon update, each agent's budget
// left, the load. Nothing when the model has no facts. Each fact opens its sheet.
Item {
    id: root
    required property VitalsStripModel viewModel
    width: parent ? parent.width : 600
    implicitHeight: viewModel?.shown ? 48 : 0
    height: implicitHeight
    visible: viewModel?.shown ?? false

    // Opens the sheet of the fact of `key`: the update sheet, or a sheet of lines.
    function open(key) {
        const vm = root.viewModel
        const sheet = vm.sheet(key)
        if (sheet.title === "")
            return // the fact went away with the latest reading: there is no sheet to show
        if (sheet.update) {
            QzSheets.showQzSheet(root, { title: sheet.title, body: Qt.resolvedUrl("VitalsUpdateBody.qml").toString(),
                                         properties: { model: vm, sheetText: sheet } })
        } else {
            QzSheets.showQzSheet(root, { title: sheet.title, body: Qt.resolvedUrl("VitalsLinesBody.qml").toString(),
                                         properties: { lines: sheet.lines, note: sheet.note } })
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: facts.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        Row {
            id: facts
            height: parent.height
            spacing: 4
            Repeater {
                model: root.viewModel ? root.viewModel.facts : null
                Item {
                    id: fact
                    required property string key
                    required property string kind
                    required property var parts // VitalsFactPart values
                    objectName: key
                    height: facts.height
                    width: partsRow.implicitWidth + 20
                    Accessible.role: Accessible.Button
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 6
                        anchors.bottomMargin: 6
                        radius: 8
                        color: tapArea.pressed ? root.Qz.theme.highlight : "transparent"
                    }
                    Row {
                        id: partsRow
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        QzIcon {
                            visible: fact.kind === "update"
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow-down-circle"
                            size: 16; width: 16; height: 16
                            color: root.Qz.tokens.warn
                        }
                        Repeater {
                            model: fact.parts
                            QzText {
                                required property var modelData // a VitalsFactPart
                                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                                text: modelData.text
                                size: 14
                                weight: modelData.value ? 700 : 400
                                color: root.Qz.tokens[modelData.tone]
                            }
                        }
                    }
                    MouseArea {
                        id: tapArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.open(fact.key)
                    }
                }
            }
        }
    }
}
