import QtQuick
import Quenmar.Kit
import Quenmar.Workspace
import Quenmar.Console

// The workspace chip of a pane head: the session's workspace (or "No workspace") and a menu that
// moves it to another one or out of its own. It takes no space on a machine without workspaces.
// The menu is a Component that QzPopover loads in its own Loader, so its items reach this
// document's ids through the context, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
QzPopover {
    id: root
    required property PaneChrome chrome
    required property string machineId
    required property string sessionId
    // The machine's workspaces by position: PaneWorkspace values (a pane row's "workspaces").
    required property var workspaces
    property string workspaceId: ""
    property string workspaceName: ""
    property string workspaceColor: ""
    readonly property bool hasCurrent: root.workspaceId.length > 0
    objectName: "session-workspace-chip"
    visible: root.workspaces.length > 0
    align: QzPopoverState.Left
    panelWidth: 200
    implicitWidth: visible ? chip.width : 0
    implicitHeight: 24

    Rectangle {
        id: chip
        width: Math.min(150, row.implicitWidth + 16)
        height: 24
        radius: 7
        color: "transparent"
        border.width: 1
        border.color: hover.hovered ? Qz.tokens.fg : Qz.tokens.ruleStrong
        clip: true
        Row {
            id: row
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                visible: root.hasCurrent
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 2
                color: QzWorkspaceColor.of(root.workspaceColor, root.Qz.tokens.fgFaint)
            }
            QzText {
                objectName: "session-workspace-name"
                text: root.hasCurrent ? root.workspaceName : "No workspace"
                textFormat: Text.PlainText
                size: 12
                elide: Text.ElideRight
                width: Math.min(implicitWidth, 150 - 16 - (root.hasCurrent ? 14 : 0))
                color: hover.hovered ? Qz.tokens.fg : Qz.tokens.fgSoft
            }
        }
        QzHover {
            id: hover
            anchors.fill: parent
            tappable: true
            tooltip: "Move to a workspace"
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: tooltip
            Accessible.description: root.hasCurrent ? root.workspaceName : "No workspace"
            Accessible.onPressAction: root.toggle()
            onTapped: root.toggle()
        }
    }

    menu: Component {
        Column {
            objectName: "session-workspace-menu"
            padding: 6
            width: root.panelWidth
            Repeater {
                model: root.workspaces
                delegate: QzMenuItem {
                    id: choice
                    required property var modelData // a PaneWorkspace
                    width: root.panelWidth - 12
                    label: choice.modelData.name
                    onTapped: {
                        root.close()
                        root.chrome.moveSession(root.machineId, root.sessionId, choice.modelData.id)
                    }
                }
            }
            QzMenuItem {
                visible: root.hasCurrent
                width: root.panelWidth - 12
                label: "Remove from workspace"
                onTapped: {
                    root.close()
                    root.chrome.moveSession(root.machineId, root.sessionId, "")
                }
            }
        }
    }
}
