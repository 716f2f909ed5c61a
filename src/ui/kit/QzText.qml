import QtQuick
import Quenmar.Kit

// Text in the kit's faces: size in logical pixels, weight, letter spacing and line height as a
// multiple of the size.
Text {
    id: t
    property real size: 14
    property int weight: 400
    property real spacing: 0
    property real lineFactor: 1.2
    property bool mono: false
    font.family: mono ? "JetBrainsMono" : "SchibstedGrotesk"
    font.pointSize: size * 0.75
    font.weight: weight
    font.letterSpacing: spacing
    lineHeightMode: Text.FixedHeight
    lineHeight: Math.round(size * lineFactor)
    verticalAlignment: Text.AlignVCenter
    color: Qz.tokens.fg
}
