import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit

// The kit's tooltip, shown after the platform's usual delay.
ToolTip {
    id: tip
    property bool shown: false
    visible: shown && text.length > 0
    delay: Qt.styleHints.mousePressAndHoldInterval
    contentItem: QzText { text: tip.text; size: 12.5; color: tip.Qz.tokens.onFg }
    background: Rectangle { color: tip.Qz.tokens.fg; radius: 6 }
}
