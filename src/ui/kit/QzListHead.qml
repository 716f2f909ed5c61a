import QtQuick
import Quenmar.Kit

// The heading of a list: the title, its count and an optional action at the right end, over a
// strong rule. A long title ends in an ellipsis; the count stays visible.
QzMeasure {
    id: root
    property string title: ""
    property int count: 0
    // An optional text button.
    property alias action: actionSlot.data

    Column {
        x: 20
        width: parent.width - 40
        Item { width: 1; height: 28 }
        Item {
            id: head
            width: parent.width
            height: 44
            QzText {
                id: titleText
                objectName: "listTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, head.width - countText.implicitWidth - 8
                                                        - (actionSlot.width > 0 ? actionSlot.width + 8 : 0)))
                text: root.title
                size: 20
                weight: 700
                spacing: -0.4
                lineFactor: 1.2
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
            }
            QzText {
                id: countText
                objectName: "listCount"
                anchors.left: titleText.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.count
                size: 20
                weight: 400
                spacing: -0.4
                lineFactor: 1.2
                color: root.Qz.tokens.fgFaint
            }
            Item {
                id: actionSlot
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.Qz.tokens.ruleStrong }
    }
}
