pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The workspace palette as small circles; the one equal to `current` is ringed.
Flow {
    id: root
    property var palette: []
    property string current: ""
    signal picked(string color)
    spacing: 6

    Repeater {
        model: root.palette
        delegate: Rectangle {
            id: swatch
            required property string modelData
            objectName: "swatch-" + modelData
            Accessible.role: Accessible.RadioButton
            Accessible.name: "Colour " + swatch.modelData
            Accessible.checked: swatch.modelData === root.current
            Accessible.onPressAction: root.picked(swatch.modelData)
            width: 20
            height: 20
            radius: 10
            color: modelData
            border.width: modelData === root.current ? 2.5 : 1
            border.color: modelData === root.current ? root.Qz.tokens.fg
                          : QzKit.alpha(root.Qz.tokens.fg, hover.hovered ? 0.4 : 0.18)
            QzHover {
                id: hover
                anchors.fill: parent
                tappable: true
                tooltip: swatch.modelData
                onTapped: root.picked(swatch.modelData)
            }
        }
    }
}
