import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit

// The kit's tooltip, shown after the platform's usual delay.
ToolTip {
    id: tip
    property bool shown: false
    // The tip shows in the window's overlay, in the look of the control it belongs to.
    Qz.inheritFrom: tip.parent
    visible: shown && text.length > 0
    // Qt 6.4's type information gives Qt.styleHints as a plain QObject, without its properties.
    delay: Qt.styleHints.mousePressAndHoldInterval // qmllint disable type
    contentItem: QzText { text: tip.text; size: 12.5; color: tip.Qz.tokens.onFg }
    background: Rectangle { color: tip.Qz.tokens.fg; radius: 6 }
}
