import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The alerts bell of a pane head: crossed out while the session is muted, disabled while its
// change is being stored, and a blank of its size while the mute list loads.
Item {
    id: root
    required property PaneChrome chrome
    required property string machineId
    required property string sessionId
    readonly property bool ready: root.chrome.revision >= 0 && root.chrome.muteReady(root.machineId, root.sessionId)
    readonly property bool muted: root.chrome.revision >= 0 && root.chrome.muted(root.machineId, root.sessionId)
    readonly property bool busy: root.chrome.revision >= 0 && root.chrome.muteBusy(root.machineId, root.sessionId)
    objectName: "mute-toggle"
    implicitWidth: 24
    implicitHeight: 24

    QzIconButton {
        objectName: "mute-button"
        anchors.fill: parent
        visible: root.ready
        opacity: root.busy ? 0.45 : 1
        actionable: !root.busy
        icon: root.muted ? "bell-off" : "bell"
        tooltip: root.muted ? "Unmute alerts" : "Mute alerts"
        onTapped: root.chrome.toggleMute(root.machineId, root.sessionId)
    }
}
