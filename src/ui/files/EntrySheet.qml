import QtQuick
import Quenmar.Kit

// The actions of one entry; each closes the sheet with its id.
Item {
    id: root
    property var sheet
    property var actions: []
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 12

    Column {
        id: column
        width: parent.width
        Repeater {
            model: root.actions
            delegate: QzSheetAction {
                required property var modelData
                objectName: "entry-action-" + modelData.id
                width: column.width
                icon: modelData.icon
                label: modelData.label
                danger: modelData.danger
                onTapped: root.sheet.close(modelData.id)
            }
        }
    }
}
