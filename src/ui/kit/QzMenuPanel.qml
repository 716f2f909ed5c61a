import QtQuick
import Quenmar.Kit

// The panel of a popover menu: surface fill, 1.5 px border in `fg`, radius 9, 5 inside.
Rectangle {
    id: root
    property real panelWidth: 220
    default property alias content: column.data
    width: panelWidth
    implicitHeight: column.implicitHeight + 10
    height: implicitHeight
    radius: 9
    color: Qz.tokens.surface
    border.width: 1.5
    border.color: Qz.tokens.fg
    Column {
        id: column
        x: 5; y: 5
        width: root.width - 10
    }
}
