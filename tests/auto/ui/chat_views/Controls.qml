import QtQuick
import Quenmar.Kit
import Quenmar.Chat

// The ask field (asking, answered and waiting rows) and the composer's controls in an edition.
Item {
    id: page
    required property AskFieldModel field
    required property LaunchBarModel launches
    property int edition: Qz.Light
    // The attach sheet's answer: -1 while open or never opened, -2 when dismissed.
    property int chosen: -1
    function openAttach() {
        ChatSheets.showAttachSheet(page).then((v) => { page.chosen = v === undefined ? -2 : v })
    }
    width: 1000
    height: 760

    QzEdition {
        anchors.fill: parent
        edition: page.edition
        Rectangle { anchors.fill: parent; color: Qz.tokens.bg }
        Row {
            anchors.fill: parent
            AskField { objectName: "field"; field: page.field; width: 560 }
            Column {
                width: 440
                padding: 16
                spacing: 18
                ComposeBar { objectName: "composer"; width: 408; hint: "Message" }
                ComposeBar { width: 408; hint: "Or say what to do instead\u2026"; busy: true; allowEmpty: true }
                LaunchBar { objectName: "launchBar"; width: 408; model: page.launches }
                QzCommandBar { width: 408; label: "New session" }
                QzCommandBar { width: 408; label: "Upload"; enabledTap: false }
            }
        }
    }
}
