import QtQuick
import Quenmar.Kit
import Quenmar.Console

// A desktop-sized page of an edition on which a test places one console control.
Item {
    id: page
    property int edition: Qz.Light
    width: 900
    height: 600

    QzEdition {
        anchors.fill: parent
        edition: page.edition
        QzOn {
            anchors.fill: parent
            ground: Qz.Paper
            fill: true
            Item { id: slot; objectName: "slot"; anchors.fill: parent; anchors.margins: 16 }
        }
    }

    Component { id: tabsComp; WorkspaceTabs { width: slot.width } }
    Component { id: dockComp; FilesDock { height: slot.height; anchors.right: parent.right } }
    Component { id: opsComp; SessionOps {} }
    Component {
        id: barComp
        Row {
            property alias picker: pickerItem
            anchors.right: parent.right
            spacing: 4
            WallpaperPicker { id: pickerItem; viewModel: page.pickerModel }
            ThemeToggleButton { viewModel: page.toggleModel }
        }
    }
    Component {
        id: backdropComp
        ConsoleBackdrop { anchors.fill: parent }
    }

    property WallpaperPickerModel pickerModel
    property ThemeToggleModel toggleModel

    function tabs(model) { return tabsComp.createObject(slot, { viewModel: model }) }
    function dock(model) { return dockComp.createObject(slot, { viewModel: model }) }
    function ops(operations) { return opsComp.createObject(slot, { operations: operations }) }
    function bar(picker, toggle) {
        page.pickerModel = picker
        page.toggleModel = toggle
        return barComp.createObject(slot)
    }
    function backdrop(model) { return backdropComp.createObject(slot, { viewModel: model }) }
    function openPicker(bar) { bar.picker.toggle() }
    function newWorkspace(tabs) { tabs.create() }
    function closeSession(ops, machine, session) { ops.close(machine, session) }
}
