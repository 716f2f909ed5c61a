import QtQuick
import Quenmar.Kit
import Quenmar.Files

// A picture of the exchange on a page of its own: header with Back and, once loaded,
// "Save or share"; the picture in a pan-and-zoom view.
Rectangle {
    id: root
    required property ImagePreviewModel viewModel
    color: root.Qz.tokens.bg

    Connections {
        target: root.viewModel
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    QzHeader {
        id: header
        back: true
        pop: function() { root.destroy(); return true }
        titleItem: QzText {
            text: root.viewModel.name
            textFormat: Text.PlainText
            mono: true
            size: 16
            elide: Text.ElideRight
        }
        actions: [
            QzGlyphButton {
                id: shareButton
                objectName: "preview-share"
                visible: root.viewModel.phase === "picture" || root.viewModel.phase === "undrawable"
                icon: "share"
                tooltip: "Save or share"
                onTapped: {
                    const p = shareButton.mapToItem(null, 0, 0)
                    root.viewModel.share(Qt.rect(p.x, p.y, shareButton.width, shareButton.height))
                }
            }
        ]
    }

    Item {
        id: stage
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true

        QzSpinner { anchors.centerIn: parent; visible: root.viewModel.phase === "pending"; size: 22 }
        QzEmptyState {
            anchors.fill: parent
            visible: root.viewModel.phase === "failed"
            title: "Could not load this picture."
            sub: root.viewModel.message
        }
        QzEmptyState {
            anchors.fill: parent
            visible: root.viewModel.phase === "undrawable"
            title: "This is not a picture the app can draw."
        }
        QzPicture {
            id: picture
            objectName: "preview-picture"
            visible: root.viewModel.phase === "picture"
            model: root.viewModel
            readonly property real fit: implicitWidth > 0 && implicitHeight > 0
                                        ? Math.min(1, stage.width / implicitWidth, stage.height / implicitHeight) : 1
            width: implicitWidth * fit
            height: implicitHeight * fit
            x: (stage.width - width) / 2
            y: (stage.height - height) / 2
            transformOrigin: Item.Center
        }
        PinchHandler {
            target: picture
            minimumScale: 1
            maximumScale: 8
        }
        DragHandler { target: picture }
        WheelHandler {
            target: picture
            property: "scale"
            acceptedModifiers: Qt.NoModifier
        }
    }
}
