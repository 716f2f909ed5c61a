import QtQuick
import Quenmar.Kit

// An error strip: the message as given (callers pass humanError's sentence) and an optional
// "Retry".
Rectangle {
    id: root
    property string message: ""
    property bool retryable: false
    signal retry()
    width: parent ? parent.width : 320
    implicitHeight: Math.max(msg.implicitHeight + 24, retryable ? retryButton.height + 8 : 0)
    radius: 9
    color: Qz.tokens.dangerTint
    QzIcon {
        id: icon
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "alert-circle"
        size: 18; width: 18; height: 18
        color: root.Qz.tokens.dangerText
    }
    QzText {
        id: msg
        objectName: "errorMessage"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: root.retryable ? retryButton.left : parent.right
        anchors.rightMargin: root.retryable ? 0 : 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.message
        size: 14
        lineFactor: 1.4
        wrapMode: Text.Wrap
        color: root.Qz.tokens.dangerText
    }
    QzThemedButton {
        id: retryButton
        visible: root.retryable
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        look: QzThemedButton.TextOnly
        label: "Retry"
        textColor: root.Qz.tokens.dangerText
        onPressed: root.retry()
    }
}
