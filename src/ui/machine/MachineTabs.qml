pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Workspace

// The strip of workspace tabs under the vitals: All, then the workspaces (or the unlock or
// unavailable tab), then "New workspace". Each tab is the model's; a tap or a long press asks
// the screen, which opens the sheets.
Item {
    id: root
    required property var tabs
    signal chosen(var tab)
    signal held(var tab)
    width: parent ? parent.width : 600
    implicitHeight: 48
    height: implicitHeight

    Flickable {
        anchors.fill: parent
        contentWidth: strip.width
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        Row {
            id: strip
            x: 12
            height: parent.height
            Repeater {
                model: root.tabs
                delegate: Item {
                    id: tab
                    required property var modelData
                    readonly property string icon: modelData.kind === "unlock" ? "lock"
                                                  : modelData.kind === "unavailable" ? "refresh"
                                                  : modelData.kind === "create" ? "plus" : ""
                    objectName: "machine-tab-" + (modelData.kind === "workspace" || modelData.kind === "all" ? modelData.id : modelData.kind)
                    width: chip.implicitWidth + 20
                    height: strip.height
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                    Accessible.checked: modelData.selected
                    Row {
                        id: chip
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        QzIcon {
                            visible: tab.icon.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            name: tab.icon
                            size: 14; width: 14; height: 14
                            color: tab.Qz.tokens.fgSoft
                        }
                        Rectangle {
                            visible: tab.modelData.kind === "workspace"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8; height: 8
                            color: QzWorkspaceColor.of(tab.modelData.color, tab.Qz.tokens.fgFaint)
                        }
                        QzText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.modelData.label
                            textFormat: Text.PlainText
                            size: 14
                            weight: tab.modelData.selected ? 700 : 400
                        }
                        QzText {
                            visible: tab.modelData.count >= 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(tab.modelData.count)
                            size: 13
                            color: tab.Qz.tokens.fgFaint
                        }
                        QzCount {
                            visible: tab.modelData.waiting > 0
                            anchors.verticalCenter: parent.verticalCenter
                            count: tab.modelData.waiting
                        }
                    }
                    Rectangle {
                        visible: tab.modelData.selected
                        anchors.bottom: parent.bottom
                        x: 10
                        width: parent.width - 20
                        height: 2
                        color: tab.Qz.tokens.fg
                    }
                    TapHandler {
                        longPressThreshold: 0.5
                        onTapped: root.chosen(tab.modelData)
                        onLongPressed: root.held(tab.modelData)
                    }
                }
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }
}
