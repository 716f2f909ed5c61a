pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// The new-session sheet's body: recent launches of the chosen machine ("Start again"), the
// machine chips (two machines or more), the launch presets ("Run"), the command and directory
// fields and "Start session". Starting goes through the model; the sheet does not close itself.
Column {
    id: root
    property var sheet
    property NewSessionSheetModel model
    width: parent ? parent.width : 480
    padding: 20
    spacing: 10

    Connections {
        target: root.model
        function onCloseRequested() { QzSheets.closeSheet(root, undefined) }
    }

    QzSectionHeader {
        visible: root.model !== null && root.model.recents.count > 0
        width: root.width - 40
        label: "Start again"
    }
    Column {
        visible: root.model !== null && root.model.recents.count > 0
        width: root.width - 40
        Rectangle { width: parent.width; height: 1; color: root.Qz.tokens.rule }
        Repeater {
            model: root.model ? root.model.recents : null
            Item {
                id: recent
                required property string command
                required property string tail
                required property string accessible
                required property int index
                objectName: "recent-" + index
                width: parent.width
                height: 44
                Accessible.role: Accessible.Button
                Accessible.name: recent.accessible
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    spacing: 0
                    QzText {
                        id: recentCmd
                        width: Math.min(implicitWidth, parent.width)
                        text: recent.command
                        textFormat: Text.PlainText
                        mono: true
                        size: 14
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    QzText {
                        width: Math.max(0, parent.width - recentCmd.width)
                        text: "  " + recent.tail
                        textFormat: Text.PlainText
                        mono: true
                        size: 14
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: root.Qz.tokens.fgSoft
                    }
                }
                QzIcon {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play"
                    size: 16; width: 16; height: 16
                    color: root.Qz.tokens.fgSoft
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.model.startRecent(recent.index)
                }
            }
        }
    }

    QzSectionHeader {
        visible: root.model && root.model.showMachines
        width: root.width - 40
        label: "Machine"
    }
    Flow {
        visible: root.model && root.model.showMachines
        width: root.width - 40
        spacing: 8
        Repeater {
            model: root.model && root.model.showMachines ? root.model.machines : null
            SessionChoice {
                id: machineChoice
                required property string key
                required property string name
                required property bool chosen
                objectName: "machine-" + key
                label: name
                selected: chosen
                onTapped: root.model.pickMachine(machineChoice.key)
            }
        }
    }

    QzSectionHeader {
        width: root.width - 40
        label: "Run"
    }
    Flow {
        width: root.width - 40
        spacing: 8
        Repeater {
            model: root.model ? root.model.presets : null
            SessionChoice {
                id: presetChoice
                required property string name
                required property bool chosen
                required property int index
                objectName: "preset-" + name
                label: name
                mono: true
                selected: chosen
                onTapped: root.model.choosePreset(presetChoice.index)
            }
        }
    }

    Item { width: 1; height: 4 }
    QzField {
        id: cmd
        width: root.width - 40
        label: "Command"
        hint: "Leave empty for a shell"
        mono: true
        fieldKey: "new-session-cmd"
        inputAction: QzFieldModel.Next
        text: root.model ? root.model.command : ""
        onTextChanged: if (root.model) root.model.command = text
    }
    QzField {
        width: root.width - 40
        label: "Working directory"
        hint: "~"
        mono: true
        fieldKey: "new-session-cwd"
        inputAction: QzFieldModel.Go
        text: root.model ? root.model.directory : ""
        onTextChanged: if (root.model) root.model.directory = text
        onSubmitted: root.model.start()
    }
    Item { width: 1; height: 4 }
    QzThemedButton {
        objectName: "new-session-start"
        label: "Start session"
        look: QzThemedButton.Filled
        onPressed: root.model.start()
    }
}
