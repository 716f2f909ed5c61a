pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.ViewModel

// The crumb trail of the shown folder: "files", then each segment; every crumb but the last
// opens its folder. A trail wider than the bar stays scrolled to its end.
Item {
    id: root
    // One row per crumb: label, path and current (the last one).
    property KeyedListModel crumbs: null
    signal open(string path)
    height: 44

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        contentWidth: row.width
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        onContentWidthChanged: contentX = Math.max(0, contentWidth - width)
        Row {
            id: row
            height: flick.height
            spacing: 6
            Repeater {
                model: root.crumbs
                delegate: Row {
                    id: crumb
                    required property string label
                    required property string path
                    required property bool current
                    required property int index
                    height: root.height
                    spacing: 6
                    QzText {
                        visible: crumb.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "/"
                        mono: true
                        color: root.Qz.tokens.fgFaint
                    }
                    QzText {
                        objectName: "crumb-" + crumb.index
                        anchors.verticalCenter: parent.verticalCenter
                        text: crumb.label
                        textFormat: Text.PlainText
                        mono: true
                        color: crumb.current ? root.Qz.tokens.fg : root.Qz.tokens.fgSoft
                        MouseArea {
                            anchors.fill: parent
                            enabled: !crumb.current
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: root.open(crumb.path)
                        }
                    }
                }
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }
}
