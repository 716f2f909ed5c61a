import QtQuick
import Quenmar.Kit

// The form body of a sheet: its fields (the children), the error strip when there is an error,
// and one filled submit button that fills the width. While busy the button shows a spinner in
// place of its label and takes no presses. The body is as tall as its content, with insets of
// 20 at the sides and below.
Item {
    id: root
    default property alias fields: fieldColumn.data
    property string error: ""
    property bool busy: false
    property string label: ""
    signal submit()
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    Column {
        id: column
        x: 20
        width: root.width - 40
        spacing: 16
        Column {
            id: fieldColumn
            width: parent.width
            spacing: 14
        }
        QzErrorStrip {
            objectName: "sheetFormError"
            visible: root.error.length > 0
            message: root.error
        }
        QzThemedButton {
            objectName: "sheetFormSubmit"
            width: parent.width
            look: QzThemedButton.Filled
            label: root.label
            actionable: !root.busy
            onPressed: root.submit()
            contentItem: QzSpinner {
                objectName: "sheetFormSpinner"
                visible: root.busy
                size: 16
                color: root.Qz.tokens.onFg
            }
        }
    }
}
