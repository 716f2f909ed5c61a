import QtQuick
import Quenmar.Kit
import Quenmar.Root

// What the window shows when the application cannot start: one sentence on the page background.
Rectangle {
    id: root

    required property StartRefusedModel viewModel

    color: Qz.tokens.bg

    QzText {
        objectName: "startRefused"
        anchors.centerIn: parent
        width: Math.min(480, root.width - 48)
        text: root.viewModel.message
        size: 16
        lineFactor: 1.45
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: root.Qz.tokens.fg
    }
}
