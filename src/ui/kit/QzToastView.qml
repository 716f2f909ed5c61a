import QtQuick
import Quenmar.Kit

// The toast of a window: floating at the bottom, `fg` ground, the message in `onFg`. Made by
// QzKit.showToast with the window's toast model (QzToastViewBase).
QzToastViewBase {
    id: root
    objectName: "qz-toast"
    anchors.fill: parent
    z: 9500
    Rectangle {
        id: box
        objectName: "toastBox"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(root.width - 40, text.implicitWidth + 32)
        height: text.implicitHeight + 28
        radius: 9
        color: root.Qz.tokens.fg
        opacity: root.model && root.model.showing ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        QzText {
            id: text
            objectName: "toastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 72)
            text: root.model ? root.model.message : ""
            size: root.Qz.theme.toast.size
            weight: 500
            lineFactor: 1.4
            wrapMode: Text.Wrap
            color: root.Qz.tokens.onFg
        }
    }
}
