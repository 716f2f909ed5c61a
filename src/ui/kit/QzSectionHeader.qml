import QtQuick
import Quenmar.Kit

// A section heading: 32 above, the label, 12 below and a strong rule.
Column {
    id: root
    property string label: ""
    width: parent ? parent.width : 320
    Item { width: 1; height: 32 }
    QzText {
        width: root.width
        text: root.label
        size: 20
        weight: 700
        spacing: -0.4
        lineFactor: 1.2
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
    }
    Item { width: 1; height: 12 }
    Rectangle { width: root.width; height: 1; color: root.Qz.tokens.ruleStrong }
}
