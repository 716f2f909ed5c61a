import QtQuick
import Quenmar.Kit

// The tooltip of the control it sits in (its parent): set `hovered` while the pointer is over
// the control. Which tip shows, after what wait and until when, is QzTips's: one at a time, the
// innermost control's, gone when the pointer leaves, on a press, a key or a wheel turn, and when
// the control hides or moves. The tip is drawn over everything in the window, sheets included,
// below its control (above it where the window has no room below), and takes no pointer input:
// a click or hover where it lies reaches the control under it.
Item {
    id: tip
    property string text: ""
    property bool hovered: false
    readonly property bool wanted: hovered && text.length > 0
    readonly property bool showing: QzTips.shown === tip && text.length > 0
    width: 0
    height: 0

    onWantedChanged: QzTips.hover(tip, wanted)
    Component.onCompleted: if (wanted) QzTips.hover(tip, true)
    Component.onDestruction: QzTips.hover(tip, false)
    onShowingChanged: if (showing) bubble.place()

    Rectangle {
        id: bubble
        objectName: "qz-tip"
        readonly property string text: tip.text
        // Over the window's popups (sheets, menus), in the look of the control it belongs to.
        parent: tip.showing && tip.Window.contentItem ? tip.Window.contentItem : tip
        z: 2000000
        visible: tip.showing
        Qz.inheritFrom: tip
        width: label.implicitWidth + 12
        height: label.implicitHeight + 12
        radius: 6
        color: bubble.Qz.tokens.fg

        function place() {
            const control = tip.parent
            const scene = tip.Window.contentItem
            if (!control || !scene)
                return
            const at = control.mapToItem(scene, 0, 0, control.width, control.height)
            const p = QzTips.place(at, Qt.size(bubble.width, bubble.height), Qt.size(scene.width, scene.height))
            bubble.x = p.x
            bubble.y = p.y
        }

        QzText {
            id: label
            x: 6
            y: 6
            text: tip.text
            size: 12.5
            color: bubble.Qz.tokens.onFg
        }
    }
}
