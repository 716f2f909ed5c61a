pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// The rows of the session actions sheet; each closes the sheet with its key.
Column {
    id: root
    property var sheet
    property SessionActionsSheetModel model
    width: parent ? parent.width : 400
    Repeater {
        model: root.model ? root.model.rows : []
        QzSheetAction {
            required property var modelData // a QzMenuRow
            objectName: "action-" + modelData.id
            width: root.width
            icon: modelData.icon
            label: modelData.label
            danger: modelData.danger
            onTapped: root.sheet.close(modelData.id)
        }
    }
    Item { width: 1; height: 12 }
}
