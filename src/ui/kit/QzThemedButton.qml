import QtQuick
import Quenmar.Kit

// The theme's filled, outlined and text buttons (forms, sheets and panels).
Item {
    id: root
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (actionable) root.pressed()
    enum Look { Filled, Outlined, TextOnly }
    property string label: ""
    property int look: QzThemedButton.Filled
    property bool actionable: true
    property color textColor: Qz.tokens.fg
    property alias contentItem: extra.data
    signal pressed()
    readonly property var th: Qz.theme
    readonly property var tk: Qz.tokens
    readonly property bool down: area.pressed && actionable
    readonly property bool hovered: area.containsMouse && actionable
    implicitHeight: look === QzThemedButton.TextOnly ? th.textButtonMin : th.buttonMinHeight
    implicitWidth: Math.max(look === QzThemedButton.TextOnly ? th.textButtonMin : 64,
                            text.implicitWidth + 2 * (look === QzThemedButton.Filled ? th.filledPadH
                                                     : look === QzThemedButton.Outlined ? th.outlinedPadH : 12))
    activeFocusOnTab: actionable
    Keys.onPressed: (event) => {
        if (actionable && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            root.pressed()
        }
    }

    Rectangle {
        objectName: "frame"
        anchors.fill: parent
        radius: root.look === QzThemedButton.TextOnly ? 7 : 9
        color: root.look === QzThemedButton.Filled
               ? (!root.actionable ? QzKit.alpha(root.tk.fg, 0.32) : root.down ? root.tk.alert : root.tk.fg)
               : (root.look === QzThemedButton.Outlined && (root.hovered || root.down) ? QzKit.alpha(root.tk.fg, 0.06)
                  : root.look === QzThemedButton.TextOnly && root.down ? root.th.highlight : "transparent")
        border.width: root.look === QzThemedButton.Outlined ? 1.5 : (root.activeFocus ? 1.5 : 0)
        border.color: root.look === QzThemedButton.Outlined ? (root.down ? root.tk.fg : root.tk.ruleStrong)
                                                            : root.tk.ruleStrong
    }
    QzText {
        id: text
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 16)
        horizontalAlignment: Text.AlignHCenter
        text: root.label
        size: root.th.button.size
        weight: 600
        lineFactor: 1.2
        elide: Text.ElideRight
        color: root.look === QzThemedButton.Filled
               ? (!root.actionable ? QzKit.alpha(root.tk.onFg, 0.9) : root.down ? "#FAFAF8" : root.tk.onFg)
               : root.look === QzThemedButton.Outlined ? (root.actionable ? root.tk.fg : QzKit.alpha(root.tk.fg, 0.4))
                                                       : root.textColor
        visible: extra.visibleChildren.length === 0
    }
    Item { id: extra; anchors.centerIn: parent; width: childrenRect.width; height: childrenRect.height }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.actionable
        cursorShape: root.actionable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.pressed()
    }
}
