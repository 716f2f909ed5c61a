import QtQuick
import Quenmar.Kit

// The activity ring of busy buttons: turns once every 800 ms, stands still under reduced
// motion.
QzRing {
    id: ring
    property real size: 16
    width: size
    height: size
    color: Qz.tokens.fgSoft
    Accessible.role: Accessible.Animation
    Accessible.name: "Loading"
    NumberAnimation on t {
        from: 0; to: 1
        duration: 800
        loops: Animation.Infinite
        running: !QzKit.reducedMotion && ring.visible
    }
}
