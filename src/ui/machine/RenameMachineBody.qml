import QtQuick
import Quenmar.Kit

// The machine's new label; closes with the trimmed text.
Item {
    id: root
    property var sheet
    property string initial: ""
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20
    Column {
        id: column
        x: 20
        width: parent.width - 40
        spacing: 14
        QzField {
            id: field
            objectName: "rename-machine-field"
            width: parent.width
            label: "Name"
            mono: true
            autofocus: true
            text: root.initial
            onSubmitted: root.sheet.close(field.text.trim())
        }
        QzThemedButton {
            width: parent.width
            label: "Save"
            onPressed: root.sheet.close(field.text.trim())
        }
    }
}
