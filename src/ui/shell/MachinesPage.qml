pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Shell

// The machines place: the headline, then one row per machine with its state, sessions,
// waiting count and update notice, and "Add a machine".
Item {
    id: root
    required property ShellViewModel viewModel
    readonly property MachinesPageModel page: viewModel.machinesPage
    signal addMachine()
    signal machineActions(var row)
    // The rows keep to the headline's reading width, so both start at one edge.
    readonly property real measured: Math.min(list.width, 720)
    readonly property real inset: (list.width - measured) / 2

    QzSpinner {
        anchors.centerIn: parent
        size: 22
        visible: root.page.phase === "loading"
    }
    QzEmptyState {
        anchors.fill: parent
        visible: root.page.phase === "error"
        title: "Could not load your machines."
        sub: "Check your connection and try again."
        action: QzThemedButton {
            look: QzThemedButton.Outlined
            label: "Try again"
            Accessible.role: Accessible.Button
            Accessible.name: label
            onPressed: root.page.refresh()
        }
    }
    QzEmptyState {
        anchors.fill: parent
        visible: root.page.phase === "empty"
        title: "Connect your first machine."
        sub: "Run two commands on any Linux box you own and it shows up here, ready for an agent. The code is good for 15 minutes."
        action: QzThemedButton {
            label: "Add a machine"
            Accessible.role: Accessible.Button
            Accessible.name: label
            onPressed: root.addMachine()
        }
    }

    Flickable {
        id: list
        objectName: "machines-page"
        anchors.fill: parent
        visible: root.page.phase === "list"
        contentHeight: column.height + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: list.width
            QzMeasure {
                width: column.width
                QzSentence {
                    objectName: "machines-headline"
                    x: 20
                    y: 28
                    width: parent.width - 40
                    big: true
                    text: root.page.headline
                }
            }
            Item { width: 1; height: 60 }
            QzStaleBanner {
                visible: root.page.stale
                width: column.width
                viewModel: root.viewModel.staleBanner
                at: root.page.staleAt
            }
            Rectangle { x: root.inset; width: root.measured; height: 1; color: root.Qz.tokens.rule }
            Repeater {
                model: root.page.list
                delegate: MachineRow {
                    x: root.inset
                    width: root.measured
                    onOpened: (id) => root.viewModel.openMachineAt(id)
                    onMachineActions: (entry) => root.machineActions(entry)
                }
            }
            Item {
                objectName: "fleet-add-machine"
                x: root.inset
                width: root.measured
                height: 52
                Accessible.role: Accessible.Button
                Accessible.name: "Add a machine"
                Rectangle {
                    anchors.fill: parent
                    color: addHover.hovered ? QzKit.alpha(root.Qz.tokens.fg, 0.04) : "transparent"
                }
                Row {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    QzIcon { name: "plus"; size: 14; width: 14; height: 14; color: root.Qz.tokens.fg }
                    QzText { text: "Add a machine"; size: 15; Accessible.ignored: true }
                }
                QzHover { id: addHover; anchors.fill: parent; tappable: true; onTapped: root.addMachine() }
            }
        }
    }
}
