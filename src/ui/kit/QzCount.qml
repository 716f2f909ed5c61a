import QtQuick
import Quenmar.Kit

// The "needs you" counter pill.
Rectangle {
    id: root
    property int count: 0
    height: 20
    width: Math.max(20, t.implicitWidth + 12)
    radius: 6
    color: Qz.tokens.alert
    Accessible.role: Accessible.StaticText
    Accessible.name: QzKit.countLabel(count)
    QzText {
        id: t
        anchors.centerIn: parent
        text: root.count
        size: 13
        weight: 700
        lineFactor: 1.0
        color: "#FAFAF8"
        Accessible.ignored: true
    }
}
