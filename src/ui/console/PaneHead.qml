import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Console

// The 40-pixel head of a session pane: name, state, machine label and, as the width allows
// (the controller's thresholds), start-again, the pin and alerts toggles, the workspace chip
// and close. Without a chrome (no account services) the toggles and the chip are left out.
// The loaders below make their components in their own context, so the components reach
// this document's ids through the context, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
QzOn {
    id: root
    // One row of a PaneItemsModel.
    required property var item
    // The row, or an empty one before it comes. A view hands its model's `row` role (a plain
    // value): a pane being taken down outlives the delegate's model object, never this value.
    readonly property var row: root.item ? root.item : ({paneKey: "", machineId: "", sessionId: "", name: "", displayName: "",
        status: "running", waiting: false, finished: false, unmonitored: false, crashLine: "", machineLabel: "",
        workspaceId: "", workspaceName: "", workspaceColor: "", hasWorkspaces: false, askQuestion: "", workspaces: [],
        askBlock: null})
    property bool active: false
    property bool pinnedWall: false
    property bool canStartAgain: true
    property PaneChrome chrome: null
    // The area a drag starts from (the grid makes the head draggable).
    readonly property alias grabArea: grab
    signal closeRequested()
    signal renameRequested(string name)
    signal startAgainRequested()
    signal openMachine()
    // An agent launch chosen in the head: its command goes to the terminal.
    signal launchRequested(string command)
    objectName: "pane-head-" + root.row.paneKey
    ground: root.row.waiting ? Qz.Red : Qz.Paper
    fill: true
    implicitHeight: 40
    // The agent launches of an unmonitored shell (the machine's installed agents).
    readonly property var launches: root.chrome !== null && root.chrome.revision >= 0
                                    ? root.chrome.launches(root.row.machineId, root.row.unmonitored) : []
    readonly property var fits: ConsoleRules.headRight(width - 24, root.launches.length, root.row.status, root.canStartAgain,
                                                        root.row.hasWorkspaces)

    MouseArea {
        id: grab
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        // The handle by which the pane is dragged to another place.
        Accessible.role: Accessible.Grip
        Accessible.name: "Move " + root.row.displayName
        // The dragged card stays under the pointer where it was grabbed, from the first move
        // on (a smoothed drag would leave it behind by the drag threshold).
        drag.smoothed: false
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 2
        color: root.active ? Qz.tokens.fg : "transparent"
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        visible: !root.row.waiting
        color: Qz.tokens.rule
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        SessionLabel {
            displayName: root.row.displayName
            storedName: root.row.name
            Layout.maximumWidth: Math.max(60, root.width * 0.45)
            onRenamed: name => root.renameRequested(name)
        }
        QzText {
            visible: root.row.waiting
            text: "needs you"
            size: 13
            weight: 600
            elide: Text.ElideRight
        }
        QzStateLine {
            visible: !root.row.waiting && root.row.crashLine.length > 0
            text: root.row.crashLine
            color: Qz.tokens.dangerText
            leading: QzDot { color: Qz.tokens.dangerText }
        }
        StatusWord {
            visible: !root.row.waiting && root.row.crashLine.length === 0
            status: ConsoleRules.statusCode(root.row.status)
            shell: root.row.unmonitored
        }
        QzText {
            objectName: "pane-machine"
            visible: root.row.machineLabel.length > 0
            text: "·  " + root.row.machineLabel
            textFormat: Text.PlainText
            size: 13
            elide: Text.ElideRight
            color: root.pinnedWall && machineHover.hovered ? Qz.tokens.fg : Qz.tokens.fgSoft
            Layout.leftMargin: 8
            Layout.maximumWidth: 200
            // On the wall it is the link to the session in its machine's view.
            Accessible.role: root.pinnedWall ? Accessible.Button : Accessible.StaticText
            Accessible.name: root.pinnedWall ? "Open " + root.row.machineLabel : root.row.machineLabel
            Accessible.onPressAction: if (root.pinnedWall) root.openMachine()
            QzHover {
                id: machineHover
                anchors.fill: parent
                tappable: root.pinnedWall
                tooltip: root.pinnedWall ? "Open the machine" : ""
                Accessible.role: root.pinnedWall ? Accessible.Button : Accessible.NoRole
                Accessible.name: tooltip
                Accessible.description: root.row.machineLabel
                onTapped: root.openMachine()
            }
        }
        Item { Layout.fillWidth: true }
        Repeater {
            model: root.fits.caps ? root.launches : []
            delegate: Rectangle {
                id: cap
                required property var modelData
                objectName: "launch-" + modelData.id
                implicitWidth: capText.implicitWidth + 16
                implicitHeight: 24
                Accessible.role: Accessible.Button
                Accessible.name: "Start " + cap.modelData.label
                Accessible.description: cap.modelData.command
                Accessible.onPressAction: root.launchRequested(cap.modelData.command)
                radius: 7
                color: capHover.hovered ? QzKit.alpha(root.Qz.tokens.fg, 0.14) : QzKit.alpha(root.Qz.tokens.fg, 0.07)
                QzText {
                    id: capText
                    anchors.centerIn: parent
                    text: cap.modelData.label
                    textFormat: Text.PlainText
                    mono: true
                    size: 12
                }
                QzHover {
                    id: capHover
                    anchors.fill: parent
                    tappable: true
                    tooltip: cap.modelData.command
                    onTapped: root.launchRequested(cap.modelData.command)
                }
            }
        }
        Loader {
            active: root.fits.launchMenu
            visible: active
            sourceComponent: QzPopover {
                id: launchMenu
                align: QzPopoverState.Right
                panelWidth: 240
                implicitWidth: menuChip.width
                implicitHeight: 24
                Rectangle {
                    id: menuChip
                    objectName: "launch-menu"
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: "Start agent"
                    Accessible.onPressAction: launchMenu.toggle()
                    width: menuText.implicitWidth + 16
                    height: 24
                    radius: 7
                    color: menuHover.hovered || launchMenu.open ? QzKit.alpha(root.Qz.tokens.fg, 0.14)
                                                                : QzKit.alpha(root.Qz.tokens.fg, 0.07)
                    QzText {
                        id: menuText
                        anchors.centerIn: parent
                        text: "Start agent"
                        size: 12
                    }
                    QzHover {
                        id: menuHover
                        anchors.fill: parent
                        tappable: true
                        tooltip: "Start an agent in this shell"
                        onTapped: launchMenu.toggle()
                    }
                }
                menu: Component {
                    Column {
                        padding: 6
                        width: launchMenu.panelWidth
                        Repeater {
                            model: root.launches
                            delegate: QzMenuItem {
                                required property var modelData
                                width: launchMenu.panelWidth - 12
                                label: modelData.label
                                onTapped: {
                                    launchMenu.close()
                                    root.launchRequested(modelData.command)
                                }
                            }
                        }
                    }
                }
            }
        }
        QzButton {
            objectName: "start-again"
            visible: root.fits.startAgain
            label: "Start again"
            small: true
            onPressed: root.startAgainRequested()
        }
        Loader {
            active: root.chrome !== null && root.fits.toggles
            visible: active
            sourceComponent: Row {
                spacing: 2
                PinToggle {
                    chrome: root.chrome
                    machineId: root.row.machineId
                    sessionId: root.row.sessionId
                }
                MuteToggle {
                    chrome: root.chrome
                    machineId: root.row.machineId
                    sessionId: root.row.sessionId
                }
            }
        }
        Loader {
            active: root.chrome !== null && root.fits.chip
            visible: active
            sourceComponent: SessionWorkspaceChip {
                chrome: root.chrome
                machineId: root.row.machineId
                sessionId: root.row.sessionId
                workspaces: root.row.workspaces
                workspaceId: root.row.workspaceId
                workspaceName: root.row.workspaceName
                workspaceColor: root.row.workspaceColor
            }
        }
        QzIconButton {
            objectName: "pane-close"
            icon: "close"
            tooltip: root.row.finished ? "Clear" : "Close"
            onTapped: root.closeRequested()
        }
    }
}
