import QtQuick
import Quenmar.Kit

// The row that offers to unlock the account's encrypted workspaces; a tap opens the unlock
// sheet. `message` says why they are locked (optional).
Item {
    id: root
    required property WorkspacesUnlockRowModel viewModel
    property string message: ""
    width: parent ? parent.width : 320
    implicitHeight: Math.max(48, label.implicitHeight + 24)
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label.text

    function open() {
        const rowModel = root.viewModel
        if (!rowModel)
            return
        QzSheets.showQzSheet(root, {
            title: "Unlock workspaces",
            body: Qt.resolvedUrl("WorkspacesUnlockSheet.qml").toString(),
            properties: { viewModel: rowModel.newSheet() }
        }).then((result) => rowModel.sheetClosed(result))
    }

    Rectangle { anchors.fill: parent; color: area.pressed ? root.Qz.theme.highlight : "transparent" }
    QzIcon {
        id: padlock
        anchors.verticalCenter: parent.verticalCenter
        name: "lock"
        size: 18; width: 18; height: 18
        color: root.Qz.tokens.fgSoft
    }
    QzText {
        id: label
        objectName: "unlockRowText"
        anchors.left: padlock.right
        anchors.leftMargin: 8
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.viewModel ? root.viewModel.text(root.message) : ""
        size: 14
        lineFactor: 1.4
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fgSoft
    }
    QzIcon {
        id: chevron
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron-right"
        size: 16; width: 16; height: 16
        color: root.Qz.tokens.fgFaint
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }
    MouseArea {
        id: area
        objectName: "unlockRowArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
    }
}
