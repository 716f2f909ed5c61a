pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit

// A segmented picker. `segments` is a list of QzSegment values, or of { value, label, tooltip,
// icon } written in QML, which the picker reads as QzSegment values; a tap on any segment, the
// selected one too, calls `changed` with its value. A segment with an `icon` shows that glyph
// instead of its label. Each segment is announced as a button named by its label, else its
// tooltip, else the picker's tooltip.
Item {
    id: root
    property var segments: []
    property var value
    property string tooltip: ""
    signal changed(var value)
    implicitWidth: row.implicitWidth + 6
    implicitHeight: 26 + 6

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: "transparent"
        border.width: 1
        border.color: root.Qz.tokens.ruleStrong
    }
    Row {
        id: row
        x: 3; y: 3
        Repeater {
            model: QzKit.segments(root.segments)
            delegate: Item {
                id: seg
                objectName: "segment" + index
                required property var modelData // a QzSegment
                required property int index
                readonly property bool selected: modelData.value === root.value
                readonly property bool hasIcon: modelData.icon.length > 0
                implicitHeight: 26
                implicitWidth: (hasIcon ? 16 : labelText.implicitWidth) + 20
                Accessible.role: Accessible.Button
                Accessible.name: QzKit.segmentName(seg.modelData, root.tooltip)
                Accessible.checkable: true
                Accessible.checked: seg.selected
                Accessible.onPressAction: root.changed(seg.modelData.value)
                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    color: seg.selected ? Qz.tokens.fg : "transparent"
                }
                QzIcon {
                    visible: seg.hasIcon
                    anchors.centerIn: parent
                    name: seg.modelData.icon
                    size: 14; width: 14; height: 14
                    color: seg.selected ? Qz.tokens.onFg : (hover.hovered ? Qz.tokens.fg : Qz.tokens.fgSoft)
                }
                QzText {
                    id: labelText
                    visible: !seg.hasIcon
                    anchors.centerIn: parent
                    text: seg.modelData.label
                    size: 13
                    weight: 600
                    color: seg.selected ? Qz.tokens.onFg : (hover.hovered ? Qz.tokens.fg : Qz.tokens.fgSoft)
                }
                QzHover {
                    id: hover
                    anchors.fill: parent
                    tappable: true
                    tooltip: seg.modelData.tooltip
                    onTapped: root.changed(seg.modelData.value)
                }
            }
        }
    }
    // The whole control's tip; a segment with a tip of its own shows that one instead (QzTips:
    // the innermost control's tip).
    QzTooltip { text: root.tooltip; hovered: wholeHover.hovered }
    HoverHandler { id: wholeHover }
}
