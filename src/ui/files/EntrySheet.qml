pragma ComponentBehavior: Bound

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
                id: action
                required property var modelData
                objectName: "entry-action-" + action.modelData.id
                width: root.width
                icon: action.modelData.icon
                label: action.modelData.label
                danger: action.modelData.danger
                onTapped: root.sheet.close(action.modelData.id)
            }
        }
    }
}
