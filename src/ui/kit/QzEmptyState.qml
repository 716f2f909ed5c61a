import QtQuick
import Quenmar.Kit

// An empty state: a sentence and an optional action, at most 460 wide, top-left, scrollable.
Flickable {
    id: root
    property string title: ""
    property string sub: ""
    property alias action: actionHolder.data
    contentHeight: column.height + 64
    clip: true
    QzMeasure {
        width: root.width
        Column {
            id: column
            x: 20; y: 32
            width: Math.min(460, parent.width - 40)
            spacing: 0
            QzSentence { width: parent.width; text: root.title; sub: root.sub }
            Item { width: 1; height: actionHolder.children.length > 0 ? 20 : 0 }
            Item { id: actionHolder; width: childrenRect.width; height: childrenRect.height }
        }
    }
}
