pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// The rename sheet: the name field, filled with the current title, and "Save"; both close the
// sheet with the typed text.
Column {
    id: root
    property var sheet
    property string initial: ""
    width: parent ? parent.width : 400
    padding: 20
    spacing: 16
    QzField {
        id: field
        width: root.width - 40
        label: "Name"
        text: root.initial
        mono: true
        autofocus: true
        fieldKey: "rename-field"
        inputAction: QzFieldModel.Done
        onSubmitted: (text) => root.sheet.close(text)
    }
    QzThemedButton {
        objectName: "rename-save"
        label: "Save"
        look: QzThemedButton.Filled
        onPressed: root.sheet.close(field.text)
    }
}
