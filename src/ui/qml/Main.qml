import QtQuick

// The application's root view.
Rectangle {
    id: root
    color: "#f4efe6"

    Text {
        objectName: "appLoaded"
        anchors.centerIn: parent
        text: "quenmar"
        font.pixelSize: 28
        color: "#1d1b18"
    }
}
