import QtQuick
import Quenmar.Kit

// The explanatory sentence at the top of a settings sheet.
QzText {
    width: parent ? parent.width : 360
    size: 15
    lineFactor: 1.45
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    color: Qz.tokens.fgSoft
}
