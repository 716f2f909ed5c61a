import QtQuick
import Quenmar.Kit

// A breathing fade for things in progress: the content's opacity eases from 1.0 to 0.45 and
// back, one breath every 1.9 s. When the platform asks for reduced motion the content is shown
// unchanged and nothing animates.
Item {
    id: root
    default property alias content: holder.data
    readonly property bool breathing: !QzKit.reducedMotion && visible
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    // No initial value: the animation sets it from the start, and a value beside a value source
    // is a conflict to qmllint.
    property real level

    Item {
        id: holder
        objectName: "breatheContent"
        anchors.fill: parent
        opacity: root.breathing ? root.level : 1.0
    }
    SequentialAnimation on level {
        running: root.breathing
        loops: Animation.Infinite
        NumberAnimation { from: 1.0; to: 0.45; duration: 950; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 0.45; to: 1.0; duration: 950; easing.type: Easing.InOutQuad }
    }
}
