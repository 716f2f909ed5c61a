import QtQuick
import Quenmar.Kit
import Quenmar.Machine

// The command that enrols this device on a machine, with its Copy button; while the device key
// loads a spinner; when it cannot be loaded, why, and "Try again".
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
    Column {
        id: failed
        visible: root.viewModel && root.viewModel.phase === "failed"
        width: parent.width
        spacing: 10
        QzErrorStrip {
            objectName: "enroll-failed"
            width: parent.width
            message: root.viewModel ? root.viewModel.error : ""
        }
        QzThemedButton {
            look: QzThemedButton.Outlined
            label: "Try again"
            onPressed: root.viewModel.retry()
        }
    }
}
