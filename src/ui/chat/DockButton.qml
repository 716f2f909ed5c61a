import QtQuick
import Quenmar.Kit

// A square button of the compose bar: filled ones sit on the primary text colour while active,
// on the fill colour otherwise; unfilled ones have no background.
Item {
    id: root
    property string icon: ""
    property string tooltip: ""
    property bool enabledTap: true
    property bool active: false
    property bool filled: false
    signal tapped()
    width: 40
    height: 40
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Rectangle {
        anchors.fill: parent
        radius: 10
        visible: root.filled
        color: root.active ? root.Qz.tokens.fg : root.Qz.tokens.fill
    }
    QzIcon {
        anchors.centerIn: parent
        name: root.icon
        size: 18; width: 18; height: 18
        color: root.active ? root.Qz.tokens.onFg
             : (!root.enabledTap || root.filled) ? root.Qz.tokens.fgFaint : root.Qz.tokens.fg
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabledTap
        onClicked: root.tapped()
    }
}
