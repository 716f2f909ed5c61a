import QtQuick
import Quenmar.Kit

// The pulsing logo of the splash page; still at 0.7 under reduced motion.
QzMark {
    id: mark
    size: 40
    opacity: QzKit.reducedMotion ? 0.7 : pulse
    // No initial value: the animation sets it from the start, and a value beside a value source
    // is a conflict to qmllint.
    property real pulse
    SequentialAnimation on pulse {
        running: !QzKit.reducedMotion && mark.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0.3; to: 1.0; duration: 1200; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.0; to: 0.3; duration: 1200; easing.type: Easing.InOutQuad }
    }
}
