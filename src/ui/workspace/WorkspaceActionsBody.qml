import QtQuick
import Quenmar.Kit

// The two actions of one workspace; closes with "rename" or "delete".
Item {
    id: root
    property var sheet
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 12
    Column {
        id: column
        width: parent.width
        QzSheetAction { objectName: "workspace-rename"; width: column.width; icon: "pencil"; label: "Rename workspace"; onTapped: root.sheet.close("rename") }
        QzSheetAction { objectName: "workspace-delete"; width: column.width; icon: "trash"; label: "Delete workspace"; danger: true; onTapped: root.sheet.close("delete") }
    }
}
