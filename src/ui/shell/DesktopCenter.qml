import QtQuick
import Quenmar.Kit

// The frame of the narrow sign-in screens: the page background, and the screen centred in it,
// at most 440 px wide and as tall as the frame. The router puts the screen into `area`.
Rectangle {
    id: root

    readonly property Item area: area

    color: Qz.tokens.bg

    Item {
        id: area
        objectName: "desktopCenterArea"
        width: Math.min(440, root.width)
        height: root.height
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
