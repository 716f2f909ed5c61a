import QtQuick
import Quenmar.Kit
import Quenmar.Terminal
import Quenmar.Panes

// The terminal of a pane or screen: the view bound to the pane's model, drawn at the PTY's
// size and scaled down to fit while another screen owns that size (a press there claims it).
Item {
    id: root
    required property TerminalPaneController pane
    // The controller can go before this view does (its session's last view is torn down, or
    // the session ended): the view then shows nothing and tells it nothing.
    readonly property bool live: pane !== null
    property real fontSize: 13
    property real backgroundOpacity: 0
    property bool autofocus: false
    // Off where a touch selection layer selects for the finger.
    property bool fingerSelects: true
    readonly property alias view: view
    // This view's own state: its padding, its scrollbar, files dragged over it.
    readonly property PaneViewState viewState: PaneViewState { pane: root.pane }
    clip: true

    readonly property bool scaled: live && pane.sizing.foreign && view.cellWidth > 0 && view.cellHeight > 0
    readonly property real boxWidth: live ? pane.sizing.ptyColumns * view.cellWidth + 2 * viewState.padding : 0
    readonly property real boxHeight: live ? pane.sizing.ptyRows * view.cellHeight : 0
    readonly property real fit: scaled ? Math.min(1, width / boxWidth, height / boxHeight) : 1

    TerminalView {
        id: view
        objectName: "terminal-view"
        x: 0
        y: 0
        width: root.scaled ? root.boxWidth : root.width
        height: root.scaled ? root.boxHeight : root.height
        transformOrigin: Item.TopLeft
        scale: root.fit
        // Quenmar.Terminal registers the model, controller and wheel types; Qt 6.4's linter
        // does not follow them from this module's C++ types (a false positive).
        visible: root.live
        model: root.live ? root.pane.model : null // qmllint disable type
        controller: root.live ? root.pane.controller : null // qmllint disable type
        paneWheel: root.live ? root.pane.wheel : null // qmllint disable type
        fontSize: root.fontSize
        horizontalPadding: root.viewState.padding
        backgroundOpacity: root.backgroundOpacity
        readOnly: !root.live || root.pane.blocked
        autoResize: false
        fingerSelects: root.fingerSelects
        focus: root.autofocus
        onFitChanged: if (root.live && !root.pane.sizing.foreign) root.pane.sizing.viewSized(fitColumns, fitRows)
        onPressed: if (root.live) root.pane.sizing.claim()
        onActiveFocusChanged: if (root.live) root.pane.setFocused(view.activeFocus)
        onContentYChanged: root.viewState.contentMoved(view.atBottom)
        Component.onCompleted: if (root.live && fitColumns > 0) root.pane.sizing.viewSized(fitColumns, fitRows)
    }
    // The scrollbar: 3 px, fgFaint at 70 %, a thumb of at least 18 px; it fades out when the
    // view has rested.
    Rectangle {
        objectName: "terminal-scrollbar"
        readonly property real thumb: Math.max(18, root.height * root.height / Math.max(root.height, view.contentHeight))
        visible: view.maxContentY > 0 && isFinite(view.contentHeight)
        x: root.width - width - 2
        y: view.maxContentY > 0 ? (root.height - thumb) * view.contentY / view.maxContentY : 0
        width: 3
        height: thumb
        radius: 1.5
        color: root.Qz.tokens.fgFaint
        opacity: root.live && root.viewState.scrollbarShown ? 0.7 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    Connections {
        target: root.live ? root.pane.sizing : null
        function onChanged() {
            if (root.live && !root.pane.sizing.foreign && view.fitColumns > 0)
                root.pane.sizing.viewSized(view.fitColumns, view.fitRows)
        }
    }
    Connections {
        target: root.pane
        function onRevealLine(line) { view.revealLine(line) }
        function onJumpToBottom() { view.scrollToBottom() }
        function onFocusRequested() { view.forceActiveFocus() }
    }
}
