import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The pin of a pane head: filled while the session is pinned. It takes no space while the pins
// are not known or cannot be changed on this device.
Item {
    id: root
    required property PaneChrome chrome
    required property string machineId
    required property string sessionId
    readonly property bool shown: root.chrome.revision >= 0 && root.chrome.pinShown(root.machineId, root.sessionId)
    readonly property bool pinned: root.chrome.revision >= 0 && root.chrome.pinned(root.machineId, root.sessionId)
    objectName: "pin-toggle"
    visible: root.shown
    implicitWidth: 24
    implicitHeight: 24

    QzIconButton {
        objectName: "pin-button"
        anchors.fill: parent
        icon: root.pinned ? "pin-filled" : "pin"
        tooltip: root.pinned ? "Unpin" : "Pin"
        onTapped: root.chrome.togglePin(root.machineId, root.sessionId)
    }
}
