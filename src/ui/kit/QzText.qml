import QtQuick
import Quenmar.Kit

// Text in the kit's faces: size in logical pixels, weight, letter spacing and line height as a
// multiple of the size. The size is multiplied by the text scale of where the text sits
// (Qz.textScale) and drawn exactly, fractions included (see QzTextRender): the text inside is
// laid out at a whole pixel size and scaled to the size asked for. The text is shown as typed:
// names, commands and messages come from elsewhere, and markup in them stays text. Only text
// the program builds as markup itself (with everything it was given escaped) sets textFormat.
Item {
    id: root
    property string text: ""
    property real size: 14
    property int weight: 400
    property real spacing: 0
    property real lineFactor: 1.2
    // Lines as tall as the font's own line spacing instead of size × lineFactor (rich text
    // whose runs differ in size).
    property bool naturalLines: false
    property bool mono: false
    property color color: Qz.tokens.fg
    property alias elide: label.elide
    property alias wrapMode: label.wrapMode
    property alias maximumLineCount: label.maximumLineCount
    property alias horizontalAlignment: label.horizontalAlignment
    property alias verticalAlignment: label.verticalAlignment
    property alias textFormat: label.textFormat
    property alias linkColor: label.linkColor
    readonly property alias lineCount: label.lineCount
    readonly property alias truncated: label.truncated
    // The size drawn, after the text scale.
    readonly property real shownSize: size * Qz.textScale
    readonly property var render: QzKit.textRender(shownSize)
    readonly property real contentWidth: label.contentWidth * render.scale
    readonly property real contentHeight: label.contentHeight * render.scale
    signal linkActivated(string link)

    implicitWidth: label.implicitWidth * render.scale
    implicitHeight: label.implicitHeight * render.scale
    baselineOffset: label.baselineOffset * render.scale
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        objectName: "qzTextLabel"
        transformOrigin: Item.TopLeft
        scale: root.render.scale
        width: root.width / root.render.scale
        height: root.height / root.render.scale
        text: root.text
        textFormat: Text.PlainText
        color: root.color
        font.family: root.mono ? "JetBrainsMono" : "SchibstedGrotesk"
        font.pixelSize: root.render.pixelSize
        font.weight: root.weight
        font.letterSpacing: root.spacing / root.render.scale
        lineHeightMode: root.naturalLines ? Text.ProportionalHeight : Text.FixedHeight
        lineHeight: root.naturalLines ? 1.0 : Math.round(root.shownSize * root.lineFactor) / root.render.scale
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
        onLinkActivated: (link) => root.linkActivated(link)
    }
}
