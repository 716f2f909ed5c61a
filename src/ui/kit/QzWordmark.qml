import QtQuick
import Quenmar.Kit

// The logo mark and the product name.
Row {
    id: root
    property real size: 18
    spacing: 0.42 * size
    Accessible.role: Accessible.StaticText
    Accessible.name: "quenmar"
    QzMark { size: 1.08 * root.size; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
    QzText {
        anchors.verticalCenter: parent.verticalCenter
        text: "quenmar"
        size: root.size
        weight: 700
        lineFactor: 1.1
        spacing: -0.025 * root.size
        Accessible.ignored: true
    }
}
