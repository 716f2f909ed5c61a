import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Updates": this build's version, "Check now" and the automatic check. Takes no room unless
// the host supports updates.
Column {
    id: root
    required property UpdatesModel viewModel
    // Loads its own data each time it is built.
    Component.onCompleted: if (root.viewModel) root.viewModel.load()
    width: parent ? parent.width : 400
    visible: viewModel.shown
    height: visible ? implicitHeight : 0

    QzSectionHeader { label: "Updates" }
    SettingRow {
        objectName: "updates-version"
        title: root.viewModel.versionLine
        subtitle: "New builds install themselves \u2014 you keep the app, not a folder of disk images."
        QzThemedButton {
            objectName: "updates-check"
            look: QzThemedButton.TextOnly
            label: "Check now"
            onPressed: root.viewModel.check()
        }
    }
    SettingRow {
        title: "Check automatically"
        subtitle: "Once a day, in the background."
        QzToggle {
            objectName: "updates-automatic"
            label: "Check automatically"
            value: root.viewModel.automatic
            onChanged: (on) => root.viewModel.setAutomatic(on)
        }
    }
}
