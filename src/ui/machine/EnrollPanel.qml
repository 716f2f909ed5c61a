import QtQuick
import Quenmar.Kit
import Quenmar.Machine

// The command that enrols this device on a machine, with its Copy button; while the device key
// loads a spinner; when it cannot be loaded, where else to find the command.
Item {
    id: root
    property EnrollPanelModel viewModel
    width: parent ? parent.width : 400
    implicitHeight: root.viewModel && root.viewModel.phase === "ready" ? panel.implicitHeight
                  : root.viewModel && root.viewModel.phase === "failed" ? failed.implicitHeight : 40

    QzSpinner {
        anchors.centerIn: parent
        visible: !root.viewModel || root.viewModel.phase === "loading"
        size: 20
    }
    QzMonoPanel {
        id: panel
        objectName: "enroll-command"
        visible: root.viewModel && root.viewModel.phase === "ready"
        width: parent.width
        text: root.viewModel ? root.viewModel.command : ""
        selectable: true
        copyable: true
    }
    QzText {
        id: failed
        objectName: "enroll-failed"
        visible: root.viewModel && root.viewModel.phase === "failed"
        width: parent.width
        text: "Find the enroll command in Settings \u2192 This device."
        size: 15
        lineFactor: 1.4
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fgSoft
    }
}
