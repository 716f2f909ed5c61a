import QtQuick
import Quenmar.Kit

// A headline sentence with an optional second line.
Column {
    id: root
    property string text: ""
    property string sub: ""
    property bool big: false
    spacing: sub.length > 0 ? (big ? 12 : 8) : 0
    QzText {
        width: root.width
        text: root.text
        size: root.big ? 40 : 28
        weight: 800
        spacing: root.big ? -1.6 : -1.0
        lineFactor: root.big ? 1.0 : 1.06
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }
    QzText {
        visible: root.sub.length > 0
        width: root.width
        text: root.sub
        size: 16
        lineFactor: 1.45
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fgSoft
    }
}
