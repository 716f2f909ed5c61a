import QtQuick
import Quenmar.Kit
import Quenmar.Machine

// A phone-sized window of an edition showing one machine's page.
Item {
    id: page
    required property MachineScreenModel model
    property int edition: Qz.Light
    width: 480
    height: 900
    QzEdition {
        anchors.fill: parent
        edition: page.edition
        QzOn {
            anchors.fill: parent
            ground: Qz.Paper
            fill: true
            MachineScreen { anchors.fill: parent; viewModel: page.model }
        }
    }
}
