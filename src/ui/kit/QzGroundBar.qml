import QtQuick
import Quenmar.Kit

// The top band of a screen painted in a ground's page colour (320 ms colour change, at once
// under reduced motion); the content sits on that ground.
Rectangle {
    id: root
    property int ground: Qz.Paper
    default property alias content: inner.data
    implicitHeight: inner.childrenRect.height
    color: QzKit.tokensFor(ground, Qz.edition).bg
    Behavior on color {
        enabled: !QzKit.reducedMotion
        ColorAnimation { duration: 320 }
    }
    QzOn {
        id: inner
        anchors.fill: parent
        ground: root.ground
    }
}
