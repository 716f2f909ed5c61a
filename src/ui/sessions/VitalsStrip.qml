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
    implicitHeight: viewModel.shown ? 48 : 0
    height: implicitHeight
    visible: viewModel.shown

    function open(fact) {
        const vm = root.viewModel
        if (fact.kind === "update") {
            const u = vm.updateSheet()
            QzSheets.showQzSheet(root, { title: u.title, body: Qt.resolvedUrl("VitalsUpdateBody.qml").toString(),
                                         properties: { model: vm, sheetText: u } })
        } else if (fact.kind === "limits") {
            const l = vm.limitsSheet(fact.agent)
            QzSheets.showQzSheet(root, { title: l.title, body: Qt.resolvedUrl("VitalsLinesBody.qml").toString(),
                                         properties: { lines: l.lines, note: l.note } })
        } else {
            const s = vm.sysSheet()
            QzSheets.showQzSheet(root, { title: s.title, body: Qt.resolvedUrl("VitalsLinesBody.qml").toString(),
                                         properties: { lines: s.lines, note: "" } })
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
                model: root.viewModel.facts
                Item {
                    id: fact
                    required property var modelData
                    objectName: modelData.key
                    height: facts.height
                    width: parts.implicitWidth + 20
                    Accessible.role: Accessible.Button
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 6
                        anchors.bottomMargin: 6
                        radius: 8
                        color: tapArea.pressed ? root.Qz.theme.highlight : "transparent"
                    }
                    Row {
                        id: parts
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        QzIcon {
                            visible: fact.modelData.kind === "update"
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow-down-circle"
                            size: 16; width: 16; height: 16
                            color: root.Qz.tokens.warn
                        }
                        Repeater {
                            model: fact.modelData.parts
                            QzText {
                                required property var modelData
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
                        onClicked: root.open(fact.modelData)
                    }
                }
            }
        }
    }
}
