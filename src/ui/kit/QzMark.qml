import QtQuick
import Quenmar.Kit

// The logo mark.
QzMarkItem {
    property real size: 24
    width: size
    height: size
    color: Qz.tokens.brand
}
