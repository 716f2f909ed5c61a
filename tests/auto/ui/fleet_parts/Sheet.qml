import QtQuick
import Quenmar.Kit

// The unlock row on the ink ground of an edition, in a window large enough for its sheet.
Item {
    id: page
    required property WorkspacesUnlockRowModel rowModel
    property int edition: Qz.Light
    width: 900
    height: 700

    QzEdition {
        anchors.fill: parent
        edition: page.edition
        QzOn {
            anchors.fill: parent
            ground: Qz.Ink
            fill: true
            WorkspacesUnlockRow {
                objectName: "unlockRow"
                x: 20
                y: 20
                width: 400
                viewModel: page.rowModel
            }
        }
    }
}
