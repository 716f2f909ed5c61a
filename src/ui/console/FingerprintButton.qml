import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The padlock of a machine's bar: the machine's pinned end-to-end key fingerprint in a popover,
// with a copy control. Hidden while nothing is pinned for the machine (or it cannot be read).
// The popover's menu is a Component that QzPopover loads in its own Loader, so its items reach
// this document's ids through the context, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
QzPopover {
    id: root
    required property FingerprintModel viewModel
    objectName: "fingerprint-button"
    visible: root.viewModel.shown
    align: QzPopoverState.Right
    panelWidth: 320

    QzBarGlyph {
        objectName: "fingerprint-trigger"
        icon: "lock"
        tooltip: "End-to-end encryption fingerprint"
        active: root.open
        onTapped: root.toggle()
    }

    menu: Component {
        Column {
            id: content
            objectName: "fingerprint-popover"
            padding: 12
            spacing: 10
            width: root.panelWidth
            readonly property real inner: width - 2 * padding
            QzMenuHead { title: "Fingerprint"; width: content.inner }
            QzMonoPanel {
                objectName: "fingerprint-text"
                width: content.inner
                text: root.viewModel.fingerprint
                align: Text.AlignLeft
                selectable: true
                copyable: true
            }
            QzText {
                width: content.inner
                text: "Pinned on first use. Compare it with `riduvazo status` on the box."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                size: 12
                color: root.Qz.tokens.fgSoft
            }
        }
    }
}
