import QtQuick
import Quenmar.Kit
import Quenmar.Chat

// Two conversations side by side in an edition: one running with chips, one asking permission.
Item {
    id: page
    required property ChatViewModel running
    required property ChatViewModel asking
    property int edition: Qz.Light
    width: 1000
    height: 760

    QzEdition {
        anchors.fill: parent
        edition: page.edition
        Row {
            anchors.fill: parent
            ChatView { objectName: "chatRunning"; viewModel: page.running; width: 500; height: 760 }
            Rectangle { width: 1; height: 760; color: "#888" }
            ChatView { objectName: "chatAsking"; viewModel: page.asking; width: 499; height: 760 }
        }
    }
}
