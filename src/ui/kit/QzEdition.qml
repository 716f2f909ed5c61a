import QtQuick
import Quenmar.Kit

// Draws its content in the given edition on the paper ground, whatever the application's.
Item {
    id: root
    property int edition: Qz.Dark
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Qz.edition: root.edition
    Qz.ground: Qz.Paper

    Item {
        id: holder
        anchors.fill: parent
    }
}
