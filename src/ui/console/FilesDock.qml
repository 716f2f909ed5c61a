import QtQuick
import Quenmar.Kit
import Quenmar.Console
import Quenmar.Files

// The machine's file browser on the right edge of its view. Files dropped from the desktop
// anywhere on it are uploaded into the folder it shows.
Rectangle {
    id: root
    required property FilesDockModel viewModel
    objectName: "files-dock"
    width: 392
    color: Qz.tokens.bg

    Connections {
        target: root.viewModel
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    FilesScreen {
        anchors.fill: parent
        anchors.leftMargin: 1
        viewModel: root.viewModel.files
    }
    Rectangle { width: 1; height: parent.height; color: root.Qz.tokens.rule }

    DropArea {
        objectName: "files-dock-drop"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: root.viewModel.dragEntered()
        onExited: root.viewModel.dragExited()
        onDropped: (drop) => {
            root.viewModel.drop(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    // Over the dock while files are dragged over it; pointer events pass through.
    Rectangle {
        objectName: "files-dock-overlay"
        anchors.fill: parent
        visible: root.viewModel.dragging
        color: QzKit.alpha(root.Qz.tokens.bg, 0.86)
        border.width: 1.5
        border.color: root.Qz.tokens.fg
        QzText {
            anchors.centerIn: parent
            text: "Drop to upload"
            size: 15
            weight: 600
        }
    }
}
