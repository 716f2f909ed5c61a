import QtQuick
import Quenmar.Kit

// The caption over a field or control.
QzText {
    size: 13
    weight: 600
    lineFactor: 1.2
    color: Qz.tokens.fg
}
