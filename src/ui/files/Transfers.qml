pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.ViewModel

// The last three transfers with their outcome or progress, and "Clear" once any has ended.
Rectangle {
    id: root
    property KeyedListModel rows: null
    property bool clearable: false
    signal clear()
    color: root.Qz.tokens.fill
    implicitHeight: column.implicitHeight + 16
    height: implicitHeight

    Rectangle { width: parent.width; height: 1; color: root.Qz.tokens.rule }
    Column {
        id: column
        x: 20
        y: 8
        width: parent.width - 40 - (clearButton.visible ? clearButton.width + 8 : 0)
        spacing: 6
        Repeater {
            model: root.rows
            delegate: Row {
                id: line
                required property string icon
                required property string text
                required property bool failed
                required property bool active
                required property double progress
                width: parent ? parent.width : 0
                spacing: 10
                QzIcon {
                    width: 16; height: 16; size: 16
                    name: line.icon === "failed" ? "alert-circle"
                        : line.icon === "done" ? "check"
                        : line.icon === "up" ? "arrow-up" : "arrow-down"
                    color: line.icon === "failed" ? root.Qz.tokens.dangerText
                         : line.icon === "done" ? root.Qz.tokens.ok : root.Qz.tokens.fgSoft
                }
                Column {
                    width: line.width - 26
                    spacing: 4
                    QzText {
                        objectName: "transfer-text"
                        width: parent.width
                        text: line.text
                        textFormat: Text.PlainText
                        size: 13
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: line.failed ? root.Qz.tokens.dangerText : root.Qz.tokens.fg
                    }
                    Rectangle {
                        id: track
                        visible: line.active
                        width: parent.width
                        height: 3
                        radius: 1.5
                        clip: true
                        color: root.Qz.tokens.rule
                        Rectangle {
                            id: fill
                            readonly property bool indeterminate: line.progress < 0
                            height: parent.height
                            radius: 1.5
                            color: root.Qz.tokens.fgSoft
                            width: indeterminate ? track.width * 0.3 : track.width * Math.max(0, line.progress)
                            NumberAnimation on x {
                                running: fill.indeterminate && !QzKit.reducedMotion
                                from: -track.width * 0.3
                                to: track.width
                                duration: 1200
                                loops: Animation.Infinite
                            }
                        }
                    }
                }
            }
        }
    }
    QzThemedButton {
        id: clearButton
        objectName: "transfers-clear"
        visible: root.clearable
        anchors.right: parent.right
        anchors.rightMargin: 12
        // On the first transfer's line: its icon and text are 16 high.
        y: column.y + 8 - height / 2
        look: QzThemedButton.TextOnly
        label: "Clear"
        onPressed: root.clear()
    }
}
