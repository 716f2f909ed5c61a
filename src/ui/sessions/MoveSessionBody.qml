pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// The move sheet: one row per workspace (a filled ring for the current one), and for a session
// in a workspace the last row "Remove from workspace". A row closes the sheet with {id}.
Column {
    id: root
    property var sheet
    property SessionActionsSheetModel model
    width: parent ? parent.width : 400
    Repeater {
        model: root.model ? root.model.moveRows : []
        QzSheetAction {
            required property var modelData // a SessionMoveRow
            objectName: "move-" + modelData.id
            width: root.width
            icon: modelData.current ? "circle-dot" : "circle"
            label: modelData.name
            onTapped: root.sheet.close({ id: modelData.id })
        }
    }
    QzSheetAction {
        objectName: "move-remove"
        visible: root.model && root.model.hasWorkspace
        width: root.width
        icon: "folder"
        label: "Remove from workspace"
        danger: true
        onTapped: root.sheet.close({ id: "" })
    }
    Item { width: 1; height: 12 }
}
