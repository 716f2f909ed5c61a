import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Panes

// The full-screen terminal of one session (the mobile screen; the desktop build sends its route
// to the console, but the screen is complete): header, notices, the terminal with touch
// gestures and a jump-to-bottom control, the compose line and the special keys.
QzEdition {
    id: root
    required property TerminalPaneController pane
    property string title: pane.sessionId
    property string subtitle: pane.machineId
    // "running", "waiting", "done" or "crashed", and the exit code (-1: none).
    property string status: "running"
    property int exitCode: -1
    property real fontSize: 13
    property real backgroundOpacity: 1
    signal fontSizeStored(real size)
    edition: Qz.Dark
    readonly property PaneTables tables: PaneTables {}

    readonly property string endText: status === "done" ? "This session has ended."
        : exitCode > 0 ? "This session exited with an error (code " + exitCode + ")."
        : "This session exited with an error."
    property real pinchBase: 13

    Component.onCompleted: root.pane.setAttachWanted(true)
    Component.onDestruction: root.pane.setAttachWanted(false)

    Rectangle {
        anchors.fill: parent
        color: "#131311"
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Rectangle {
            objectName: "terminal-header"
            Layout.fillWidth: true
            implicitHeight: 56
            color: root.status === "waiting" ? Qz.tokens.alert : Qz.tokens.bg
            Column {
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 16 }
                QzText { width: parent.width; text: root.title; size: 17; weight: 600; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
                QzText { width: parent.width; text: root.subtitle; size: 13; color: Qz.tokens.fgSoft; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
            }
            Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Qz.tokens.rule }
        }
        Loader {
            Layout.fillWidth: true
            active: root.pane.searchOpen
            visible: active
            sourceComponent: TerminalSearchBar {
                search: root.pane.search // qmllint disable unqualified
                onClosed: root.pane.toggleSearch() // qmllint disable unqualified
            }
        }
        PaneStrip {
            Layout.fillWidth: true
            visible: root.pane.blocked
            color: "#D53744"
            textColor: "#FAFAF8"
            strong: true
            text: "This machine's fingerprint has changed. Nothing is sent to it or shown from it until you check why."
        }
        PaneStrip {
            Layout.fillWidth: true
            visible: root.pane.loading
            color: Qz.tokens.warnTint
            textColor: Qz.tokens.warn
            lineColor: Qz.tokens.rule
            text: "Reconnecting…"
        }
        PaneStrip {
            objectName: "session-foreign-size"
            Layout.fillWidth: true
            visible: root.pane.noticeShown && !root.pane.blocked
            color: Qz.tokens.surface
            textColor: Qz.tokens.fgSoft
            lineColor: Qz.tokens.rule
            text: "Sized for another screen (" + root.pane.ptyColumns + "\u00D7" + root.pane.ptyRows + "). Touch the terminal to fit it here."
        }
        PaneStrip {
            objectName: "session-ended"
            Layout.fillWidth: true
            visible: (root.status === "done" || root.status === "crashed") && !root.pane.blocked
            color: Qz.tokens.surface
            textColor: Qz.tokens.fgSoft
            lineColor: Qz.tokens.rule
            text: root.endText + " Nothing typed here reaches the machine."
        }
        Item {
            id: terminalBox
            Layout.fillWidth: true
            Layout.fillHeight: true
            TerminalArea {
                id: area
                anchors.fill: parent
                pane: root.pane
                fontSize: root.tables.fontSize(root.fontSize)
                backgroundOpacity: root.backgroundOpacity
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
                onActiveChanged: {
                    if (active) {
                        lastY = centroid.position.y
                        scrolls = !root.pane.altScreen && area.view.maxContentY > 0
                        root.pane.touchDragBegin(area.view.cellHeight)
                    } else if (!scrolls) {
                        root.pane.touchDragEnd(centroid.velocity.y)
                    }
                }
                onCentroidChanged: {
                    if (!active)
                        return
                    const dy = centroid.position.y - lastY
                    lastY = centroid.position.y
                    if (scrolls) {
                        area.view.contentY = Math.max(0, Math.min(area.view.maxContentY, area.view.contentY - dy))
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
            Rectangle {
                objectName: "jump-to-bottom"
                anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
                width: 44; height: 44; radius: 9
                color: Qz.tokens.surface
                border.color: Qz.tokens.ruleStrong
                readonly property bool shown: area.view.maxContentY - area.view.contentY > 24
                opacity: shown ? 1 : 0
                enabled: shown
                Behavior on opacity { NumberAnimation { duration: 140 } }
                QzIcon { anchors.centerIn: parent; name: "arrow-down"; size: 20; width: 20; height: 20; color: Qz.tokens.fg }
                TapHandler { onTapped: area.view.scrollToBottom() }
            }
        }
        PaneProgress {
            Layout.fillWidth: true
            visible: root.pane.uploading
            progress: root.pane.progress
        }
        Rectangle {
            objectName: "input-panel"
            Layout.fillWidth: true
            implicitHeight: panel.implicitHeight + 9
            color: Qz.tokens.bg
            Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: Qz.tokens.rule }
            Column {
                id: panel
                anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 9 }
                spacing: 8
                QzInput {
                    id: compose
                    objectName: "compose-line"
                    anchors { left: parent.left; right: parent.right; leftMargin: 8; rightMargin: 8 }
                    hint: "Write a line"
                    enabled: !root.pane.blocked
                    onAccepted: if (text.length > 0) { root.pane.sendComposed(text); text = "" }
                }
                SpecialKeysBar {
                    width: parent.width
                    pane: root.pane
                    keyboardShown: area.view.activeFocus || compose.activeFocus
                    onKeyboard: keyboardShown ? root.forceActiveFocus() : area.view.forceActiveFocus()
                }
            }
        }
    }
    Connections {
        target: root.pane
        function onToastRequested(message) { QzSheets.showQzToast(root, message) }
    }
}
