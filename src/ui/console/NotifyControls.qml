import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The bell of the place bars: the "Push notifications" switch in a popover. The bell is crossed
// out while notifications are off.
// The popover's menu is a Component that QzPopover loads in its own Loader, so its items reach
// this document's ids through the context, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
QzPopover {
    id: root
    required property NotifyControlsModel viewModel
    objectName: "notify-controls"
    align: QzPopoverState.Right
    panelWidth: 280

    QzBarGlyph {
        objectName: "notify-trigger"
        icon: root.viewModel.icon
        tooltip: "Notifications"
        active: root.open
        onTapped: root.toggle()
    }

    menu: Component {
        Column {
            id: content
            objectName: "notify-popover"
            padding: 12
            spacing: 10
            width: root.panelWidth
            readonly property real inner: width - 2 * padding
            QzMenuHead { title: "Notifications"; width: content.inner }
            QzSwitch {
                objectName: "push-switch"
                width: content.inner
                label: "Push notifications"
                value: root.viewModel.enabled
                onChanged: v => root.viewModel.setEnabled(v)
            }
            QzText {
                width: content.inner
                text: "Get pinged when an agent needs you. Mute a single session from its own bell."
                wrapMode: Text.Wrap
                size: 12
                color: root.Qz.tokens.fgSoft
            }
        }
    }
}
