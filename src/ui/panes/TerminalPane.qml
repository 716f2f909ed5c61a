import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Panes

// The desktop console's live terminal of one session. Layouts hand the same pane controller
// to every TerminalPane they make for the session, so the screen and scrollback stay.
QzEdition {
    id: root
    required property TerminalPaneController pane
    // The stored font size; drawn clamped to 10..22.
    property real fontSize: 13
    // The pane's colour opacity (below 1 over a wallpaper).
    property real alpha: 1
    property bool autofocus: false
    // The controller can go before this view does; the pane then shows its ground only.
    readonly property bool live: pane !== null
    signal terminalFocused()
    readonly property alias view: area.view
    edition: Qz.Dark
    readonly property PaneTables tables: PaneTables {}

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0x13 / 255, 0x13 / 255, 0x11 / 255, root.alpha)
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Loader {
            Layout.fillWidth: true
            active: root.live && root.pane.searchOpen
            visible: active
            sourceComponent: TerminalSearchBar {
                search: root.pane.search // qmllint disable unqualified
                onClosed: root.pane.toggleSearch() // qmllint disable unqualified
            }
        }
        PaneStrip {
            objectName: "pane-blocked"
            Layout.fillWidth: true
            visible: root.live && root.pane.blocked
            color: Qz.tokens.danger
            textColor: "#FAFAF8"
            strong: true
            text: "This machine's fingerprint changed. Nothing is sent to it until you have checked it on the box."
        }
        PaneStrip {
            objectName: "pane-reconnecting"
            Layout.fillWidth: true
            visible: root.live && root.pane.loading
            color: Qz.tokens.warnTint
            textColor: Qz.tokens.warn
            lineColor: Qz.tokens.warn
            text: "Reconnecting…"
        }
        PaneStrip {
            objectName: "pane-foreign"
            Layout.fillWidth: true
            visible: root.live && root.pane.sizing.noticeShown && !root.pane.blocked
            color: Qz.tokens.surface
            textColor: Qz.tokens.fgSoft
            lineColor: Qz.tokens.rule
            text: "Sized for another screen. Click to size it for this one."
            onClicked: {
                root.pane.sizing.claim()
                area.view.forceActiveFocus()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TerminalArea {
                id: area
                anchors.fill: parent
                pane: root.pane
                fontSize: root.tables.fontSize(root.fontSize)
                autofocus: root.autofocus
            }
            Rectangle {
                objectName: "drop-overlay"
                anchors.fill: parent
                visible: root.live && area.viewState.dropHover
                color: Qt.rgba(0x13 / 255, 0x13 / 255, 0x11 / 255, 0.72)
                border.width: 2
                border.color: Qz.tokens.fg
                QzText {
                    anchors.centerIn: parent
                    text: "Drop to upload"
                    size: 17
                    weight: 600
                }
            }
            DropArea {
                anchors.fill: parent
                keys: ["text/uri-list"]
                enabled: root.live
                onEntered: area.viewState.dropHover = true
                onExited: area.viewState.dropHover = false
                onDropped: drop => {
                    area.viewState.dropped(drop.urls)
                    drop.accept(Qt.CopyAction)
                }
            }
        }
        PaneProgress {
            Layout.fillWidth: true
            visible: root.live && root.pane.transfers.uploading
            progress: root.live ? root.pane.transfers.progress : 0
        }
    }
    Connections {
        target: root.pane
        function onFocusGained() { root.terminalFocused() }
        function onToastRequested(message) { QzSheets.showQzToast(root, message) }
    }
}
