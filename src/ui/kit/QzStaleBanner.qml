import QtQuick
import Quenmar.Kit

// Says that the machine list may be out of date and how old it is, with "Refresh", or a spinner
// while refreshing. `at`: when the last good list came (milliseconds since the epoch, 0 when
// there is none). The banner does not hide itself: whoever shows it decides by the list's stale
// flag.
Column {
    id: root
    required property QzStaleBannerModel viewModel
    property real at: 0
    readonly property bool refreshing: viewModel ? viewModel.refreshing : false
    width: parent ? parent.width : 320

    Item { width: 1; height: 12 }
    Rectangle {
        id: strip
        objectName: "staleStrip"
        width: root.width
        height: Math.max(line.implicitHeight + 20, refreshSlot.height + 8)
        color: root.Qz.tokens.warnTint
        QzIcon {
            id: clock
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "clock"
            size: 16; width: 16; height: 16
            color: root.Qz.tokens.warn
        }
        QzText {
            id: line
            objectName: "staleLine"
            anchors.left: clock.right
            anchors.leftMargin: 8
            anchors.right: refreshSlot.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: root.viewModel ? root.viewModel.line(root.at) : ""
            size: 14
            lineFactor: 1.4
            wrapMode: Text.Wrap
            color: root.Qz.tokens.warn
        }
        Item {
            id: refreshSlot
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: refreshButton.implicitWidth
            height: refreshButton.implicitHeight
            QzThemedButton {
                id: refreshButton
                objectName: "stale-refresh"
                anchors.fill: parent
                visible: !root.refreshing
                look: QzThemedButton.TextOnly
                label: "Refresh"
                textColor: root.Qz.tokens.warn
                onPressed: if (root.viewModel) root.viewModel.refresh()
            }
            QzSpinner {
                objectName: "staleSpinner"
                anchors.centerIn: parent
                visible: root.refreshing
                size: 14
                color: root.Qz.tokens.warn
            }
        }
    }
}
