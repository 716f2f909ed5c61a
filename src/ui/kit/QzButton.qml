import QtQuick
import Quenmar.Kit

// A desktop button in four looks: normal (outlined), primary (filled), ghost and destructive.
// Without `enabled` actions it is drawn at 40 % and reacts to nothing.
Item {
    id: root
    Accessible.role: Accessible.Button
    Accessible.name: label.length > 0 ? label : tooltip
    Accessible.onPressAction: if (actionable) root.pressed()
    enum QzButtonKind { Normal, Primary, Ghost, Destructive }
    property string label: ""
    property string icon: ""
    property int kind: QzButton.Normal
    property bool small: false
    property string tooltip: ""
    property bool actionable: true
    signal pressed()

    readonly property bool hovered: hover.hovered
    readonly property bool down: hover.pressed
    readonly property var look: QzKit.buttonLook(kind, hover.hovered, hover.pressed, actionable, Qz.tokens)
    implicitHeight: small ? 28 : 34
    implicitWidth: row.implicitWidth + (small ? 20 : 28)
    opacity: look.opacity
    activeFocusOnTab: actionable
    Keys.onPressed: (event) => {
        if (actionable && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            root.pressed()
        }
    }

    Rectangle {
        id: frame
        objectName: "frame"
        anchors.fill: parent
        radius: 9
        color: root.look.fill
        border.width: 1
        border.color: root.activeFocus ? root.Qz.tokens.fg : root.look.border
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        QzIcon {
            visible: root.icon.length > 0
            name: root.icon
            size: root.small ? 14 : 16
            width: size; height: size
            color: root.look.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        QzText {
            objectName: "label"
            text: root.label
            size: root.small ? 13.5 : 14.5
            weight: 600
            lineFactor: 1.25
            color: root.look.ink
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    QzHover {
        id: hover
        anchors.fill: parent
        tappable: root.actionable
        tooltip: root.tooltip
        onTapped: root.pressed()
    }
}
