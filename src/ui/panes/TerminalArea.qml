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
    clip: true

    readonly property bool scaled: live && pane.foreign && view.cellWidth > 0 && view.cellHeight > 0
    readonly property real boxWidth: live ? pane.ptyColumns * view.cellWidth + 2 * pane.padding : 0
    readonly property real boxHeight: live ? pane.ptyRows * view.cellHeight : 0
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
        horizontalPadding: root.live ? root.pane.padding : 0
        backgroundOpacity: root.backgroundOpacity
        readOnly: !root.live || root.pane.blocked
        autoResize: false
        fingerSelects: root.fingerSelects
        focus: root.autofocus
        onFitChanged: if (root.live && !root.pane.foreign) root.pane.viewSized(fitColumns, fitRows)
        onPressed: if (root.live && root.pane.foreign) root.pane.claimSize()
        onActiveFocusChanged: if (root.live) root.pane.setFocused(view.activeFocus)
        onContentYChanged: if (root.live && (!view.atBottom || root.pane.scrollbarShown)) root.pane.viewScrolled()
        Component.onCompleted: if (root.live && fitColumns > 0) root.pane.viewSized(fitColumns, fitRows)
    }
    // The scrollbar: 3 px, fgFaint at 70 %, a thumb of at least 18 px; it fades out when the
    // pane says the view has rested.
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
        opacity: root.live && root.pane.scrollbarShown ? 0.7 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    Connections {
        target: root.pane
        function onSizeStateChanged() {
            if (root.live && !root.pane.foreign && view.fitColumns > 0)
                root.pane.viewSized(view.fitColumns, view.fitRows)
        }
        function onRevealLine(line) { view.revealLine(line) }
        function onJumpToBottom() { view.scrollToBottom() }
        function onFocusRequested() { view.forceActiveFocus() }
    }
}
