pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit

// The body of the "Attach" sheet: four rows, each closing the sheet with its source (the order
// of AttachSource: clipboard, gallery, camera, file).
Column {
    id: root
    width: parent ? parent.width : 360
    Repeater {
        model: [
            { label: "Paste image", icon: "clipboard" },
            { label: "Photo library", icon: "image" },
            { label: "Camera", icon: "camera" },
            { label: "Browse files\u2026", icon: "folder-open" }
        ]
        delegate: QzSheetAction {
            required property var modelData
            required property int index
            objectName: "attach-" + index
            width: root.width
            label: modelData.label
            icon: modelData.icon
            onTapped: QzSheets.closeSheet(root, index)
        }
    }
}
