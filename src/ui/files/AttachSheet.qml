import QtQuick
import Quenmar.Kit

// Where an upload comes from; closes with the source's number (paste image, photo library,
// camera, browse files).
Item {
    id: root
    property var sheet
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 12

    Column {
        id: column
        width: parent.width
        QzSheetAction { objectName: "attach-paste"; width: column.width; icon: "clipboard"; label: "Paste image"; onTapped: root.sheet.close(0) }
        QzSheetAction { objectName: "attach-library"; width: column.width; icon: "image"; label: "Photo library"; onTapped: root.sheet.close(1) }
        QzSheetAction { objectName: "attach-camera"; width: column.width; icon: "camera"; label: "Camera"; onTapped: root.sheet.close(2) }
        QzSheetAction { objectName: "attach-browse"; width: column.width; icon: "file"; label: "Browse files\u2026"; onTapped: root.sheet.close(3) }
    }
}
