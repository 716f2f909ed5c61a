import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit
import Quenmar.Console

// One level of the background picker: caption, slider, and the value with "%".
Item {
    id: root
    property string label: ""
    property string tooltip: ""
    property int value: 0
    property int from: 0
    property int to: 100
    property bool enabledRow: true
    signal moved(real position)
    implicitHeight: 30
    width: parent ? parent.width : 280

    QzFieldName {
        id: caption
        width: 52
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
    }
    Slider {
        id: slider
        objectName: "slider-" + root.label
        Accessible.name: root.label
        Accessible.description: root.tooltip
        anchors.left: caption.right
        anchors.right: figure.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        from: root.from
        to: root.to
        stepSize: 1
        enabled: root.enabledRow
        value: root.value
        onMoved: root.moved(slider.value)
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: QzKit.alpha(root.Qz.tokens.fg, 0.14)
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: slider.enabled ? root.Qz.tokens.fg : root.Qz.tokens.fgFaint
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 14
            height: 14
            radius: 7
            color: root.Qz.tokens.surface
            border.color: slider.enabled ? root.Qz.tokens.fg : root.Qz.tokens.fgFaint
            border.width: 1.5
        }
    }
    QzText {
        id: figure
        objectName: "figure-" + root.label
        width: 40
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        mono: true
        size: 12
        color: root.Qz.tokens.fgSoft
        text: root.value + "%"
    }
    QzHover { anchors.fill: parent; tooltip: root.tooltip; tappable: false; z: -1 }
}
