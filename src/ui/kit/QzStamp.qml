import QtQuick
import Quenmar.Kit

// An alert stamp in capitals ("NEEDS YOU").
Rectangle {
    id: root
    property string text: ""
    property real size: 11
    radius: 7
    color: Qz.tokens.alert
    width: t.implicitWidth + 16
    height: t.implicitHeight + 9
    QzText {
        id: t
        x: 8; y: 5
        text: root.text.toUpperCase()
        mono: true
        size: root.size
        weight: 700
        spacing: 1.0
        lineFactor: 1.1
        color: "#FAFAF8"
    }
}
