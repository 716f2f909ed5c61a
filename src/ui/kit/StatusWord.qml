import QtQuick
import Quenmar.Kit

// What a session is doing, in the one vocabulary of the lists: the "needs you" stamp for a
// waiting session, otherwise a dot and the word in the dot's colour. `shell`: the session runs
// without agent hooks.
Item {
    id: root
    property int status: QzStatus.Running
    property bool shell: false
    readonly property var look: QzKit.statusLook(status, shell, Qz.tokens)
    implicitWidth: look.stamp ? stamp.width : row.implicitWidth
    implicitHeight: look.stamp ? stamp.height : row.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: look.word

    QzStamp {
        id: stamp
        objectName: "statusStamp"
        visible: root.look.stamp
        anchors.verticalCenter: parent.verticalCenter
        text: root.look.word
        size: 11
    }
    Row {
        id: row
        visible: !root.look.stamp
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        QzDot {
            objectName: "statusDot"
            anchors.verticalCenter: parent.verticalCenter
            color: root.look.color
            filled: root.look.filled
        }
        QzText {
            objectName: "statusText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.look.word
            size: root.Qz.theme.bodySmall.size
            weight: root.Qz.theme.bodySmall.weight
            lineFactor: 1.2
            color: root.look.color
            Accessible.ignored: true
        }
    }
}
