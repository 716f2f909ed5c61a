import QtQuick
import Quenmar.Kit

// A 2-pixel upload progress line; without a value (progress < 0) it runs.
Item {
    id: root
    property real progress: -1
    implicitHeight: 2
    clip: true
    Rectangle {
        height: parent.height
        width: root.progress >= 0 ? parent.width * root.progress : parent.width / 4
        color: Qz.tokens.fg
        NumberAnimation on x {
            running: root.visible && root.progress < 0 && !QzKit.reducedMotion
            from: -root.width / 4
            to: root.width
            duration: 1200
            loops: Animation.Infinite
        }
    }
}
