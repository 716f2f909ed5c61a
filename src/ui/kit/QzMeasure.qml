import QtQuick

// Gives its content the full width up to 720, centred at the top.
Item {
    id: root
    default property alias content: inner.data
    width: parent ? parent.width : 720
    implicitHeight: inner.childrenRect.height
    Item {
        id: inner
        width: Math.min(root.width, 720)
        height: childrenRect.height
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
