import QtQuick
import Quenmar.Kit

// Tracks pointer and press for a clickable control. `hovered` is true only while the pointer
// is over a control that has a tap action; `pressed` lasts from press to release or cancel.
Item {
    id: root
    property bool tappable: false
    property bool secondaryTappable: false
    property string tooltip: ""
    readonly property bool hovered: model.hovered
    readonly property bool pressed: model.pressed
    signal tapped()
    signal secondaryTapped()
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    QzHoverModel { id: model; tappable: root.tappable }

    Item { id: holder; anchors.fill: parent }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onEntered: model.enter()
        onExited: model.exit()
        onPressed: (mouse) => {
            if (mouse.button === Qt.LeftButton)
                model.press()
            else
                mouse.accepted = root.secondaryTappable || root.tappable
        }
        onReleased: (mouse) => { if (mouse.button === Qt.LeftButton) model.release() }
        onCanceled: model.cancel()
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                if (root.secondaryTappable)
                    root.secondaryTapped()
            } else if (root.tappable) {
                root.tapped()
            }
        }
    }

    QzTooltip { text: root.tooltip; hovered: area.containsMouse }
}
