import QtQuick
import Quenmar.Kit

// The heading of a menu panel.
Item {
    id: root
    property string title: ""
    width: parent ? parent.width : implicitWidth
    implicitWidth: t.implicitWidth
    implicitHeight: t.implicitHeight + 8
    QzText {
        id: t
        width: parent.width
        text: root.title
        size: 17
        weight: 600
        spacing: -0.34
        lineFactor: 1.24
        elide: Text.ElideRight
    }
}
