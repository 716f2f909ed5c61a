pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.ViewModel
import Quenmar.Workspace

// The strip of workspace tabs under the vitals: All, then the workspaces (or the unlock or
// unavailable tab), then "New workspace". Each tab is the model's; a tap or a long press asks
// the screen, which opens the sheets.
Item {
    id: root
    required property KeyedListModel tabs
    // The tab's kind ("all", "unlock", "unavailable", "workspace", "create") and workspace id.
    signal chosen(string kind, string tabId)
    signal held(string kind, string tabId)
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
                    required property string kind
                    required property string tabId
                    required property string label
                    required property int count
                    required property string tabColor
                    required property bool chosen
                    required property int waiting
                    readonly property string icon: kind === "unlock" ? "lock"
                                                  : kind === "unavailable" ? "refresh"
                                                  : kind === "create" ? "plus" : ""
                    objectName: "machine-tab-" + (kind === "workspace" || kind === "all" ? tabId : kind)
                    width: chip.implicitWidth + 20
                    height: strip.height
                    Accessible.role: Accessible.Button
                    Accessible.name: tab.label
                    Accessible.checked: tab.chosen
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
                            visible: tab.kind === "workspace"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8; height: 8
                            color: QzWorkspaceColor.of(tab.tabColor, tab.Qz.tokens.fgFaint)
                        }
                        QzText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.label
                            textFormat: Text.PlainText
                            size: 14
                            weight: tab.chosen ? 700 : 400
                        }
                        QzText {
                            visible: tab.count >= 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(tab.count)
                            size: 13
                            color: tab.Qz.tokens.fgFaint
                        }
                        QzCount {
                            visible: tab.waiting > 0
                            anchors.verticalCenter: parent.verticalCenter
                            count: tab.waiting
                        }
                    }
                    Rectangle {
                        visible: tab.chosen
                        anchors.bottom: parent.bottom
                        x: 10
                        width: parent.width - 20
                        height: 2
                        color: tab.Qz.tokens.fg
                    }
                    TapHandler {
                        longPressThreshold: 0.5
                        onTapped: root.chosen(tab.kind, tab.tabId)
                        onLongPressed: root.held(tab.kind, tab.tabId)
                    }
                }
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }
}
