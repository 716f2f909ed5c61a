import QtQuick
import QtQuick.Controls
import Quenmar.Kit
import Quenmar.Panes

// Touch selection over a terminal: the two handles, the loupe and the menu, placed where the
// layer's TouchSelection says. `source` is the terminal the loupe magnifies; it lies under the
// layer at the same place.
TerminalSelectionLayer {
    id: root
    property Item source: null
    readonly property TouchSelection touch: root.selection
    readonly property color handleColor: "#F0F0EE"
    menuItem: menu.background

    // The handles: a bar one line high at each end, a dot above the start and below the end.
    Item {
        objectName: "selection-handles"
        anchors.fill: parent
        visible: root.touch.hasSelection && root.touch.geometryValid
        Rectangle {
            x: root.touch.startPoint.x - 1
            y: root.touch.startPoint.y
            width: 2
            height: root.touch.lineHeight
            radius: 1
            color: root.handleColor
        }
        Rectangle {
            x: root.touch.startPoint.x - 5
            y: root.touch.startPoint.y - 9
            width: 10
            height: 10
            radius: 5
            color: root.handleColor
        }
        Rectangle {
            x: root.touch.endPoint.x - 1
            y: root.touch.endPoint.y
            width: 2
            height: root.touch.lineHeight
            radius: 1
            color: root.handleColor
        }
        Rectangle {
            x: root.touch.endPoint.x - 5
            y: root.touch.endPoint.y + root.touch.lineHeight - 1
            width: 10
            height: 10
            radius: 5
            color: root.handleColor
        }
        // The handles' touch targets (the layer takes touches that start in them).
        Item {
            objectName: "selection-handle-start"
            x: root.touch.startTarget.x
            y: root.touch.startTarget.y
            width: root.touch.startTarget.width
            height: root.touch.startTarget.height
        }
        Item {
            objectName: "selection-handle-end"
            x: root.touch.endTarget.x
            y: root.touch.endTarget.y
            width: root.touch.endTarget.width
            height: root.touch.endTarget.height
        }
    }

    // The loupe: what lies around the finger, magnified, in a rounded box with a soft shadow.
    Item {
        objectName: "selection-loupe"
        visible: root.touch.loupeShown
        x: root.touch.loupeOrigin.x
        y: root.touch.loupeOrigin.y
        width: 108
        height: 46
        Rectangle {
            anchors.fill: parent
            anchors.margins: -4
            radius: 27
            color: "#0C000000"
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: 25
            color: "#19000000"
        }
        Rectangle {
            anchors.fill: parent
            radius: 23
            color: "#131311"
            ShaderEffectSource {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 1
                anchors.bottomMargin: 1
                sourceItem: root.source
                live: true
                sourceRect: root.touch.loupeSource
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 23
            color: "transparent"
            border.width: 1
            border.color: "#75756F"
        }
    }

    Popup {
        id: menu
        parent: root
        visible: root.touch.menuShown
        closePolicy: Popup.NoAutoClose
        modal: false
        dim: false
        focus: false
        padding: 0
        readonly property point place: {
            // Placed again whenever the anchors move.
            root.touch.menuX
            root.touch.menuTop
            root.touch.menuBottom
            return root.touch.menuPosition(width, height)
        }
        x: place.x
        y: place.y
        background: Rectangle {
            objectName: "selection-menu"
            radius: 9
            color: root.Qz.tokens.surface
            border.width: 1
            border.color: root.Qz.tokens.ruleStrong
        }
        Row {
            Repeater {
                model: root.touch.menuItems
                // The linter of Qt 6.4 does not see the layer's id from a popup's content.
                // qmllint disable unqualified
                delegate: Item {
                    id: entry
                    required property string modelData
                    required property int index
                    objectName: "selection-menu-" + entry.modelData
                    implicitWidth: label.implicitWidth + 28
                    implicitHeight: 40
                    Rectangle {
                        visible: entry.index > 0
                        width: 1
                        height: parent.height - 16
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.Qz.tokens.rule
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 3
                        radius: 6
                        color: tap.pressed ? QzKit.alpha(root.Qz.tokens.fg, 0.1) : "transparent"
                    }
                    QzText {
                        id: label
                        anchors.centerIn: parent
                        text: root.touch.menuLabels[entry.index] ?? ""
                        size: 14.5
                        weight: 500
                        color: root.Qz.tokens.fg
                    }
                    TapHandler {
                        id: tap
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: root.touch.trigger(entry.modelData)
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
