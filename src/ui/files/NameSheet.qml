import QtQuick
import Quenmar.Kit
import Quenmar.Files

// A name for a new folder or an entry: the field, the error line once a submit was refused, and
// the action button. Closes with the trimmed name.
Item {
    id: root
    property var sheet
    property string fieldLabel: "Name"
    property string actionLabel: "Save"
    property string initial: ""
    property FilesScreenModel check
    property bool refused: false
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    function submit() {
        const name = root.check ? root.check.validName(field.text) : ""
        if (name.length === 0)
            root.refused = true
        else
            root.sheet.close(name)
    }

    Column {
        id: column
        x: 20
        width: parent.width - 40
        spacing: 12
        QzField {
            id: field
            objectName: "name-field"
            width: parent.width
            label: root.fieldLabel
            mono: true
            autofocus: true
            text: root.initial
            onSubmitted: root.submit()
        }
        QzText {
            objectName: "name-error"
            visible: root.refused
            width: parent.width
            wrapMode: Text.Wrap
            size: 13
            color: root.Qz.tokens.danger
            text: "A name cannot be empty, start with a dot, or contain a slash."
        }
        QzThemedButton {
            objectName: "name-action"
            width: parent.width
            label: root.actionLabel
            onPressed: root.submit()
        }
    }
}
