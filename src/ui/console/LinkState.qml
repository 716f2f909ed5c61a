import QtQuick
import Quenmar.Kit

// A machine's link state as one line; its mark and text come from the controller's rule.
// Only the reconnecting line breathes.
Item {
    id: root
    // "warning", "ring", "pulse" or "ok"
    property string mark: "ok"
    property string line: ""
    objectName: "link-state"
    implicitWidth: state.implicitWidth
    implicitHeight: state.implicitHeight

    QzBreathe {
        id: breathe
        anchors.fill: parent
        visible: root.mark === "pulse"
    }
    QzStateLine {
        id: state
        parent: root.mark === "pulse" ? breathe : root
        text: root.line
        color: root.mark === "warning" || root.mark === "pulse" ? Qz.tokens.warn : Qz.tokens.fgSoft
        leading: [
            QzDot {
                visible: root.mark !== "warning"
                filled: root.mark !== "ring"
                color: root.mark === "ring" ? Qz.tokens.idle : root.mark === "pulse" ? Qz.tokens.warn : Qz.tokens.ok
            },
            QzIcon {
                visible: root.mark === "warning"
                name: "warning"
                size: 12
                width: 12
                height: 12
                color: Qz.tokens.warn
            }
        ]
    }
}
