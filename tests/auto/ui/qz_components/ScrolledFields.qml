import QtQuick
import Quenmar.Kit

// Fields at both ends of a form that scrolls in a 200-high view, and a desktop input with
// autofill hints.
Item {
    width: 400
    height: 240

    Flickable {
        objectName: "form"
        width: 360
        height: 200
        contentHeight: column.height
        clip: true
        Column {
            id: column
            width: 340
            spacing: 10
            QzField { width: parent.width; label: "First"; fieldKey: "firstField" }
            Item { width: 1; height: 700 }
            QzInput { objectName: "lastInput"; fixedWidth: 300 }
            QzField { width: parent.width; label: "Last"; fieldKey: "lastField" }
            Item { width: 1; height: 40 }
        }
    }
    QzInput {
        objectName: "emailInput"
        y: 210
        fixedWidth: 200
        autofillHints: ["username", "email"]
    }
    QzInput {
        objectName: "secretInput"
        x: 210
        y: 210
        fixedWidth: 180
        obscure: true
    }
}
