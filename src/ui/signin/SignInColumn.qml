import QtQuick
import Quenmar.Kit

// The frame of the sign-in screens: one scrollable column at most 400 px wide, centred on the
// page, that starts with the wordmark and the screen's headline sentence.
Flickable {
    id: root
    property string headline: ""
    property string subline: ""
    default property alias content: body.data
    readonly property real margin: 32
    anchors.fill: parent
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 2 * margin)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        width: Math.max(0, Math.min(400, root.width - 2 * root.margin))
        x: (root.width - width) / 2
        y: Math.max(root.margin, (root.height - implicitHeight) / 2)
        spacing: 28
        QzWordmark { size: 19 }
        QzSentence {
            width: column.width
            big: true
            text: root.headline
            sub: root.subline
        }
        Column {
            id: body
            width: column.width
            spacing: 16
        }
    }
}
