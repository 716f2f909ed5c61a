import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Panes
import Quenmar.Chat
import Quenmar.Console

// One session's pane: its head, the waiting agent's question (in the grid) and its live
// terminal, drawn in the dark edition. The terminal controller comes from the owner, the same
// one in every layout.
// The loaders below make their components in their own context, so the components reach
// this document's ids through the context, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
QzEdition {
    id: root
    required property var item
    // The row, or an empty one before it comes. A view hands its model's `row` role (a plain
    // value): a pane being taken down outlives the delegate's model object, never this value.
    readonly property var row: root.item ? root.item : ({paneKey: "", machineId: "", sessionId: "", name: "", displayName: "",
        status: "running", waiting: false, finished: false, unmonitored: false, crashLine: "", machineLabel: "",
        workspaceId: "", workspaceName: "", workspaceColor: "", hasWorkspaces: false, askQuestion: "", workspaces: [],
        askBlock: null})
    required property TerminalPaneController pane
    property bool active: false
    property bool autofocus: false
    property bool pinnedWall: false
    property bool canStartAgain: true
    property PaneChrome chrome: null
    // The question of a waiting agent shows above the terminal.
    property bool inPaneAsk: false
    property real termAlpha: 1
    property real fontSize: 13
    readonly property alias head: head
    signal activated()
    signal closeRequested()
    signal renameRequested(string name)
    signal startAgainRequested()
    signal openMachine()
    edition: Qz.Dark

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        PaneHead {
            id: head
            Layout.fillWidth: true
            item: root.item
            active: root.active
            pinnedWall: root.pinnedWall
            canStartAgain: root.canStartAgain
            chrome: root.chrome
            onCloseRequested: root.closeRequested()
            onRenameRequested: name => root.renameRequested(name)
            onStartAgainRequested: root.startAgainRequested()
            onOpenMachine: root.openMachine()
            onLaunchRequested: command => root.pane.launch(command)
        }
        Loader {
            objectName: "pane-ask-" + root.row.paneKey
            Layout.fillWidth: true
            active: root.inPaneAsk && root.row.waiting && root.row.askBlock !== null
            visible: active
            sourceComponent: AskBlock {
                block: root.row.askBlock
                canReply: true
            }
        }
        TerminalPane {
            id: terminal
            objectName: "terminal-" + root.row.paneKey
            Layout.fillWidth: true
            Layout.fillHeight: true
            pane: root.pane
            alpha: root.termAlpha
            fontSize: root.fontSize
            autofocus: root.autofocus
            onTerminalFocused: root.activated()
            TapHandler {
                gesturePolicy: TapHandler.DragThreshold
                onPressedChanged: if (pressed) root.activated()
            }
        }
    }
    Connections {
        target: root.pane
        function onFocusRequested() { terminal.view.forceActiveFocus() }
    }
    // A pane that becomes the current one (or is made as it) takes the keyboard.
    function takeFocus() {
        if (root.autofocus && root.visible)
            terminal.view.forceActiveFocus()
    }
    onAutofocusChanged: root.takeFocus()
    Component.onCompleted: root.takeFocus()
}
