import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "This device": the command that enrols this computer on a machine.
Column {
    id: root
    required property ThisDeviceModel viewModel
    // Loads its own data each time it is built.
    Component.onCompleted: if (root.viewModel) root.viewModel.load()
    readonly property bool ready: viewModel.command.length > 0
    width: parent ? parent.width : 400
    spacing: 12

    QzSectionHeader { label: "This device" }
    QzText {
        width: parent.width
        text: "Enroll this computer on each machine you want to control, once:"
        size: 15
        lineFactor: 1.4
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fgSoft
    }
    Item {
        width: parent.width
        height: 40
        // Until the key is read; a key that cannot be read keeps the spinner.
        visible: !root.ready
        QzSpinner { objectName: "device-spinner"; anchors.centerIn: parent; size: 18 }
    }
    QzMonoPanel {
        objectName: "device-command"
        visible: root.ready
        text: root.viewModel.command
        copyable: true
        selectable: true
    }
}
