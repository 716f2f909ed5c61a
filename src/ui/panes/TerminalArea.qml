import QtQuick
import Quenmar.Kit
import Quenmar.Terminal
import Quenmar.Panes

// The terminal of a pane or screen: the view bound to the pane's model, drawn at the PTY's
// size and scaled down to fit while another screen owns that size (a press there claims it).
Item {
    id: root
    required property TerminalPaneController pane
    property real fontSize: 13
    property real backgroundOpacity: 0
    property bool autofocus: false
    // Off where a touch selection layer selects for the finger.
    property bool fingerSelects: true
    readonly property alias view: view
    clip: true

    readonly property bool scaled: pane.foreign && view.cellWidth > 0 && view.cellHeight > 0
    readonly property real boxWidth: pane.ptyColumns * view.cellWidth + 2 * pane.padding
    readonly property real boxHeight: pane.ptyRows * view.cellHeight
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
        model: root.pane.model // qmllint disable type
        controller: root.pane.controller // qmllint disable type
        paneWheel: root.pane.wheel // qmllint disable type
        fontSize: root.fontSize
        horizontalPadding: root.pane.padding
        backgroundOpacity: root.backgroundOpacity
        readOnly: root.pane.blocked
        autoResize: false
        fingerSelects: root.fingerSelects
        focus: root.autofocus
        onFitChanged: if (!root.pane.foreign) root.pane.viewSized(fitColumns, fitRows)
        onPressed: if (root.pane.foreign) root.pane.claimSize()
        onActiveFocusChanged: root.pane.setFocused(view.activeFocus)
        onContentYChanged: if (!view.atBottom || root.pane.scrollbarShown) root.pane.viewScrolled()
        Component.onCompleted: if (fitColumns > 0) root.pane.viewSized(fitColumns, fitRows)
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
        opacity: root.pane.scrollbarShown ? 0.7 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    Connections {
        target: root.pane
        function onSizeStateChanged() {
            if (!root.pane.foreign && view.fitColumns > 0)
                root.pane.viewSized(view.fitColumns, view.fitRows)
        }
        function onRevealLine(line) { view.revealLine(line) }
        function onJumpToBottom() { view.scrollToBottom() }
        function onFocusRequested() { view.forceActiveFocus() }
    }
}
