import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Chat
import Quenmar.Sessions
import Quenmar.Panes

// The full-screen view of one session (the mobile screen; the desktop build sends its route
// to the console, but the screen is complete): the header with the Chat/Terminal tabs and the
// session's actions, then either the chat view or the notices, the terminal with touch
// gestures, touch selection and a jump-to-bottom control, the launch bar, the compose bar
// and the special keys.
// Without a screen model it shows the terminal alone with the given header texts.
QzEdition {
    id: root
    required property TerminalPaneController pane
    property TerminalScreenModel screen: null
    // The application's edition, for the chat view; the terminal is always dark.
    property int appEdition: Qz.Light
    readonly property bool chatMode: root.screen !== null && root.screen.chat
    property string title: screen ? screen.title : pane.sessionId
    property string subtitle: screen ? screen.subtitle : pane.machineId
    // "running", "waiting", "done" or "crashed", and the exit code (-1: none).
    property string status: "running"
    property int exitCode: -1
    signal closeRequested()
    // The header's back control: set to a function that pops the screen when a navigator can;
    // otherwise back goes home.
    property var pop: null
    property real fontSize: 13
    property real backgroundOpacity: screen ? screen.backgroundOpacity : 1
    signal fontSizeStored(real size)
    onFontSizeStored: (size) => { if (root.screen) root.screen.storeFontSize(size) }
    edition: root.chatMode ? root.appEdition : Qz.Dark
    readonly property PaneTables tables: PaneTables {}

    readonly property string endLine: root.screen ? root.screen.endLine
        : (status === "done" ? "This session has ended."
           : exitCode > 0 ? "This session exited with an error (code " + exitCode + ")."
           : status === "crashed" ? "This session exited with an error." : "")
          + (status === "done" || status === "crashed" ? " Nothing typed here reaches the machine." : "")
    property real pinchBase: 13

    // With a screen model the model decides when the pane is attached.
    Component.onCompleted: {
        if (root.screen)
            root.fontSize = root.screen.fontSize
        else
            root.pane.setAttachWanted(true)
    }
    Component.onDestruction: root.pane.setAttachWanted(false)

    function showActions() {
        if (root.screen)
            SessionSheets.showSessionActionsSheet(root, root.screen.actionsSheet())
    }
    function attach() {
        if (!root.pane.wired || root.pane.blocked || root.pane.transfers.uploading)
            return
        ChatSheets.showAttachSheet(root).then((source) => {
            if (source !== undefined)
                root.pane.transfers.attachFrom(source)
        })
    }

    Connections {
        target: root.screen
        function onCloseRequested() { root.closeRequested() }
        function onLookChanged() { root.fontSize = root.screen.fontSize }
    }


    Rectangle {
        anchors.fill: parent
        color: root.chatMode ? root.Qz.tokens.bg : "#131311"
    }
    // The wallpaper behind the terminal, dimmed towards the terminal's ground.
    Image {
        objectName: "terminal-wallpaper"
        anchors.fill: parent
        visible: !root.chatMode && source != ""
        source: root.screen ? root.screen.wallpaper : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        Rectangle {
            anchors.fill: parent
            color: "#131311"
            opacity: root.screen ? root.screen.wallpaperDim : 0
        }
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        QzGroundBar {
            objectName: "terminal-header"
            Layout.fillWidth: true
            ground: (root.screen ? root.screen.red : root.status === "waiting") ? Qz.Red : Qz.Paper
            QzHeader {
                id: header
                width: parent.width
                back: true
                pop: root.pop
                titleItem: Column {
                    QzText { objectName: "terminal-title"; width: parent.width; text: root.title; size: 17; weight: 600; elide: Text.ElideRight; maximumLineCount: 1 }
                    QzText { objectName: "terminal-subtitle"; width: parent.width; text: root.subtitle; size: 13; color: header.Qz.tokens.fgSoft; elide: Text.ElideRight; maximumLineCount: 1 }
                }
                actions: [
                    Item {
                        // 8 px from the title; the tabs scale down to the room they have.
                        readonly property real room: Math.max(96, Math.min(400, root.width - 196))
                        visible: root.screen !== null && root.screen.tabs
                        width: visible ? room + 8 : 0
                        height: tabs.height
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        QzTabs {
                            id: tabs
                            objectName: "session-view-toggle"
                            x: 8
                            width: parent.room
                            tabs: ["Chat", "Terminal"]
                            selected: root.chatMode ? 0 : 1
                            onSelect: (index) => root.screen.chooseTab(index)
                        }
                    },
                    QzGlyphButton {
                        objectName: "session-actions"
                        visible: root.screen !== null
                        width: visible ? implicitWidth : 0
                        icon: "more"
                        tooltip: "Session actions"
                        onTapped: root.showActions()
                    }
                ]
            }
        }
        PaneStrip {
            objectName: "chat-reconnecting"
            Layout.fillWidth: true
            visible: root.chatMode && root.screen.reconnecting.length > 0
            color: Qz.tokens.warnTint
            textColor: Qz.tokens.warn
            lineColor: Qz.tokens.rule
            text: root.screen ? root.screen.reconnecting : ""
        }
        Loader {
            objectName: "chat-view"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.chatMode
            active: root.chatMode && root.screen.chatView !== null
            sourceComponent: ChatView { viewModel: root.screen.chatView } // qmllint disable unqualified
        }
        Loader {
            Layout.fillWidth: true
            active: root.pane.searchOpen && !root.chatMode
            visible: active
            sourceComponent: TerminalSearchBar {
                search: root.pane.search // qmllint disable unqualified
                onClosed: root.pane.toggleSearch() // qmllint disable unqualified
            }
        }
        PaneStrip {
            Layout.fillWidth: true
            visible: root.pane.blocked && !root.chatMode
            color: "#D53744"
            textColor: "#FAFAF8"
            strong: true
            text: "This machine's fingerprint has changed. Nothing is sent to it or shown from it until you check why."
        }
        PaneStrip {
            Layout.fillWidth: true
            visible: root.pane.loading && !root.chatMode
            color: Qz.tokens.warnTint
            textColor: Qz.tokens.warn
            lineColor: Qz.tokens.rule
            text: "Reconnecting…"
        }
        PaneStrip {
            objectName: "session-foreign-size"
            Layout.fillWidth: true
            visible: root.pane.sizing.noticeShown && !root.pane.blocked && !root.chatMode
            color: Qz.tokens.surface
            textColor: Qz.tokens.fgSoft
            lineColor: Qz.tokens.rule
            text: "Sized for another screen (" + root.pane.sizing.ptyColumns + "\u00D7" + root.pane.sizing.ptyRows + "). Touch the terminal to fit it here."
        }
        PaneStrip {
            objectName: "session-ended"
            Layout.fillWidth: true
            visible: root.endLine.length > 0 && !root.pane.blocked && !root.chatMode
            color: Qz.tokens.surface
            textColor: Qz.tokens.fgSoft
            lineColor: Qz.tokens.rule
            text: root.endLine
        }
        Item {
            id: terminalBox
            visible: !root.chatMode
            Layout.fillWidth: true
            Layout.fillHeight: true
            TerminalArea {
                id: area
                anchors.fill: parent
                pane: root.pane
                fontSize: root.tables.fontSize(root.fontSize)
                backgroundOpacity: root.backgroundOpacity
                fingerSelects: false
            }
            PinchHandler {
                target: null
                acceptedDevices: PointerDevice.TouchScreen
                minimumPointCount: 2
                onActiveChanged: {
                    if (active)
                        root.pinchBase = root.fontSize
                    else
                        root.fontSizeStored(root.fontSize)
                }
                onActiveScaleChanged: if (active) root.fontSize = root.tables.fontSize(root.pinchBase * activeScale)
            }
            DragHandler {
                id: drag
                target: null
                acceptedDevices: PointerDevice.TouchScreen | PointerDevice.Stylus
                maximumPointCount: 1
                yAxis.enabled: true
                xAxis.enabled: false
                property real lastY: 0
                property bool scrolls: false
                // The finger widens a selection after a long press: the selection layer has it.
                property bool selects: false
                onActiveChanged: {
                    if (active) {
                        selects = selection.touch.selecting
                        if (selects)
                            return
                        lastY = centroid.position.y
                        scrolls = !root.pane.altScreen && area.view.maxContentY > 0
                        selection.touch.scrollStarted()
                        root.pane.touchDragBegin(area.view.cellHeight)
                    } else if (selects) {
                        selects = false
                    } else {
                        // The scrollback moves on with its momentum; elsewhere the wheel flings.
                        if (scrolls)
                            root.pane.touchScrollEnd(centroid.velocity.y)
                        else
                            root.pane.touchDragEnd(centroid.velocity.y)
                        selection.touch.scrollEnded()
                    }
                }
                onCentroidChanged: {
                    if (!active || selects)
                        return
                    const dy = centroid.position.y - lastY
                    lastY = centroid.position.y
                    if (scrolls) {
                        area.view.contentY = Math.max(0, Math.min(area.view.maxContentY, area.view.contentY - dy))
                        selection.touch.scrollUpdated()
                    } else {
                        const p = area.view.mapFromItem(terminalBox, centroid.position)
                        root.pane.touchDragBy(dy, area.view.screenRowAt(p))
                    }
                }
            }
            TapHandler {
                acceptedDevices: PointerDevice.TouchScreen
                onPressedChanged: if (pressed) root.pane.touchStop()
            }
            // Long press, handles, loupe and the Copy / Paste / Open Link / Select All menu.
            SelectionLayer {
                id: selection
                objectName: "selection-layer"
                anchors.fill: parent
                view: area.view
                source: area
                onPasteRequested: root.pane.transfers.pasteClipboard()
                onOpenLinkRequested: (url) => root.pane.openLink(url.toString())
            }
            Rectangle {
                id: jump
                objectName: "jump-to-bottom"
                anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
                width: 44; height: 44; radius: 9
                color: Qz.tokens.surface
                border.color: Qz.tokens.ruleStrong
                readonly property bool shown: area.view.maxContentY - area.view.contentY > 24
                opacity: shown ? 1 : 0
                enabled: shown
                Accessible.role: Accessible.Button
                Accessible.name: "Jump to bottom"
                Behavior on opacity { NumberAnimation { duration: 140 } }
                QzIcon { anchors.centerIn: parent; name: "arrow-down"; size: 20; width: 20; height: 20; color: Qz.tokens.fg }
                QzHover {
                    anchors.fill: parent
                    tappable: true
                    tooltip: "Jump to bottom"
                    onTapped: {
                        root.pane.touchStop()
                        toBottom.from = area.view.contentY
                        toBottom.to = area.view.maxContentY
                        toBottom.restart()
                    }
                }
                // To the newest output in 220 ms, easing out.
                NumberAnimation {
                    id: toBottom
                    objectName: "jump-to-bottom-animation"
                    target: area.view
                    property: "contentY"
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
        }
        PaneProgress {
            Layout.fillWidth: true
            visible: root.pane.transfers.uploading && !root.chatMode
            progress: root.pane.transfers.progress
        }
        Rectangle {
            objectName: "input-panel"
            visible: !root.chatMode
            Layout.fillWidth: true
            implicitHeight: panel.implicitHeight + 9
            color: Qz.tokens.bg
            Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: Qz.tokens.rule }
            Column {
                id: panel
                anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 9 }
                spacing: 8
                LaunchBar {
                    objectName: "launch-bar"
                    anchors { left: parent.left; right: parent.right; leftMargin: 8; rightMargin: 8 }
                    model: root.screen ? root.screen.launches : null
                }
                ComposeBar {
                    id: compose
                    objectName: "compose-line"
                    anchors { left: parent.left; right: parent.right; leftMargin: 8; rightMargin: 8 }
                    hint: "Write a line"
                    busy: root.pane.transfers.uploading
                    enabled: !root.pane.blocked
                    onSend: (text) => root.pane.sendComposed(text)
                    onAttach: root.attach()
                }
                SpecialKeysBar {
                    width: parent.width
                    pane: root.pane
                    keyboardShown: area.view.activeFocus || compose.field.activeFocus
                    onKeyboard: keyboardShown ? root.hideKeyboard() : root.showKeyboard()
                }
            }
        }
    }
    Connections {
        target: root.pane
        function onToastRequested(message) { QzSheets.showQzToast(root, message) }
        function onKeyboardRequested() { root.showKeyboard() }
        function onScrollGlided(dy) {
            area.view.contentY = Math.max(0, Math.min(area.view.maxContentY, area.view.contentY - dy))
        }
    }
    // The terminal takes the keyboard: its focus and the soft keyboard.
    function showKeyboard() {
        area.view.forceActiveFocus()
        // qmllint disable
        Qt.inputMethod.show()
        // qmllint enable
    }
    function hideKeyboard() {
        root.forceActiveFocus()
        // qmllint disable
        Qt.inputMethod.hide()
        // qmllint enable
    }
}
