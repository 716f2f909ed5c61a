import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit

// The kit's tooltip, shown after the platform's usual delay and gone at once when the pointer
// leaves (no fading tip stays beside the next one). It sits below its control, centred and kept
// inside the window, so it covers none of the controls beside it; above the control where the
// window has no room below.
ToolTip {
    id: tip
    property bool shown: false
    // The tip shows in the window's overlay, in the look of the control it belongs to.
    Qz.inheritFrom: tip.parent
    visible: shown && text.length > 0
    // Qt 6.4's type information gives Qt.styleHints as a plain QObject, without its properties.
    delay: Qt.styleHints.mousePressAndHoldInterval // qmllint disable type
    enter: null
    exit: null
    margins: 4
    onAboutToShow: {
        const control = tip.parent
        const scene = control ? control.Window.contentItem : null
        if (!control || !scene)
            return
        const at = control.mapToItem(scene, 0, 0)
        const w = tip.implicitWidth
        const h = tip.implicitHeight
        const left = Math.max(4, Math.min(at.x + (control.width - w) / 2, scene.width - 4 - w))
        const below = at.y + control.height + 6
        const above = at.y - 6 - h
        tip.x = left - at.x
        tip.y = (below + h <= scene.height - 4 || above < 4 ? below : above) - at.y
    }
    contentItem: QzText { text: tip.text; size: 12.5; color: tip.Qz.tokens.onFg }
    background: Rectangle { color: tip.Qz.tokens.fg; radius: 6 }
}
