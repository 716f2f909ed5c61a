import QtQuick
import Quenmar.Kit
import Quenmar.Shell

// The frame of the narrow sign-in screens: the page background, and the screen centred in it,
// at most 440 px wide and as tall as the frame. The router puts the screen into `area`
// (DesktopCenterBase).
DesktopCenterBase {
    id: root

    area: centre

    Rectangle {
        anchors.fill: parent
        color: root.Qz.tokens.bg
    }

    Item {
        id: centre
        objectName: "desktopCenterArea"
        width: Math.min(440, root.width)
        height: root.height
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
