import QtQuick
import Quenmar.Root

// The application's root view: for now a placeholder naming the application.
Rectangle {
    id: root

    required property RootViewModel viewModel

    color: "#f4efe6"

    Text {
        objectName: "appLoaded"
        anchors.centerIn: parent
        text: root.viewModel.title
        font.pixelSize: 28
        color: "#1d1b18"
    }
}
