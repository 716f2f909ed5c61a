import QtQuick
import Quenmar.Kit

// Text sizes, fields, headers and popovers in other editions and grounds.
Rectangle {
    id: page
    width: 900
    height: 700
    color: Qz.tokens.bg
    property int submits: 0

    Column {
        x: 20; y: 20
        spacing: 4
        QzText { objectName: "text145"; text: "mmmmmmmmmmmmmmmmmmmm"; size: 14.5 }
        QzText { objectName: "text13"; text: "mmmmmmmmmmmmmmmmmmmm"; size: 13 }
        Text { objectName: "ref14"; text: "mmmmmmmmmmmmmmmmmmmm"; font.family: "SchibstedGrotesk"; font.pixelSize: 14 }
        Text { objectName: "ref15"; text: "mmmmmmmmmmmmmmmmmmmm"; font.family: "SchibstedGrotesk"; font.pixelSize: 15 }
        Text { objectName: "ref13"; text: "mmmmmmmmmmmmmmmmmmmm"; font.family: "SchibstedGrotesk"; font.pixelSize: 13 }
        QzText { objectName: "wrapped145"; width: 120; text: "one two three four five six"; size: 14.5
                 lineFactor: 1.5; wrapMode: Text.Wrap }
    }

    Column {
        x: 20; y: 200
        width: 300
        spacing: 10
        QzField {
            id: email
            objectName: "emailField"
            label: "Email"
            fieldKey: "login-email"
            keyboardType: Qt.ImhEmailCharactersOnly
            inputAction: QzFieldModel.Next
            autofillHints: ["username", "email"]
            onSubmitted: page.submits++
        }
        QzField {
            objectName: "passwordField"
            label: "Password"
            fieldKey: "login-password"
            obscure: true
            inputAction: QzFieldModel.Done
            autofillHints: ["password"]
            onSubmitted: page.submits++
        }
    }

    QzHeader { objectName: "textHeader"; x: 400; y: 20; width: 480; title: "Machines"; back: true }
    QzHeader {
        objectName: "viewHeader"
        x: 400; y: 80; width: 480
        titleItem: Column {
            objectName: "identity"
            QzText { objectName: "identityName"; text: "my-laptop"; size: 17; weight: 600 }
            QzText { text: "online"; size: 13; color: Qz.tokens.fgSoft }
        }
    }
    QzText { objectName: "pageText"; x: 400; y: 150; text: "Body"; size: 14.5 }

    QzEdition {
        x: 400; y: 200; width: 200; height: 60
        edition: Qz.Dark
        QzOn {
            anchors.fill: parent
            ground: Qz.Paper
            fill: true
            QzPopover {
                id: darkPop
                objectName: "darkPop"
                x: 10; y: 10; width: 100; height: 30
                panelWidth: 200
                align: QzPopoverState.Left
                QzButton { width: 100; label: "Dark"; onPressed: darkPop.toggle() }
                menu: Component { QzMenuItem { objectName: "darkItem"; label: "Rename" } }
            }
            QzIconButton { objectName: "darkTipButton"; x: 150; y: 13; icon: "more"; tooltip: "More" }
        }
    }
    QzOn {
        x: 650; y: 200; width: 200; height: 60
        ground: Qz.Red
        fill: true
        QzPopover {
            id: redPop
            objectName: "redPop"
            x: 10; y: 10; width: 100; height: 30
            panelWidth: 200
            align: QzPopoverState.Left
            QzButton { width: 100; label: "Red"; onPressed: redPop.toggle() }
            menu: Component { QzMenuItem { label: "Rename" } }
        }
    }
}
