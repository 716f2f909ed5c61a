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
                delegate: Item {
                    id: row
                    required property var entry
                    objectName: "machine-row-" + entry.id
                    x: root.inset
                    width: root.measured
                    height: 68
                    Accessible.role: Accessible.Button
                    Accessible.name: entry.name
                    Accessible.description: entry.text
                    Rectangle {
                        anchors.fill: parent
                        color: rowHover.hovered ? QzKit.alpha(row.Qz.tokens.fg, 0.04) : "transparent"
                    }
                    QzHover {
                        id: rowHover
                        anchors.fill: parent
                        tappable: true
                        secondaryTappable: true
                        onTapped: root.viewModel.openMachineAt(row.entry.id)
                        onSecondaryTapped: root.machineActions(row.entry)
                    }
                    Column {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 40 - trailing.width
                        spacing: 4
                        QzText {
                            width: parent.width
                            text: row.entry.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            size: 16
                            weight: 600
                            Accessible.ignored: true
                        }
                        Row {
                            width: parent.width
                            spacing: 6
                            Item {
                                width: 16
                                height: 16
                                anchors.verticalCenter: parent.verticalCenter
                                QzSpinner { visible: row.entry.mark === "spinner"; size: 16 }
                                QzDot {
                                    visible: row.entry.mark === "ok" || row.entry.mark === "idle"
                                    anchors.centerIn: parent
                                    filled: row.entry.mark === "ok"
                                    color: row.entry.mark === "ok" ? row.Qz.tokens.ok : row.Qz.tokens.idle
                                }
                                QzIcon {
                                    visible: row.entry.mark === "warn" || row.entry.mark === "error"
                                    name: row.entry.mark === "warn" ? "warning" : "alert-circle"
                                    size: 14; width: 14; height: 14
                                    anchors.centerIn: parent
                                    color: row.entry.mark === "warn" ? row.Qz.tokens.warn : row.Qz.tokens.dangerText
                                }
                            }
                            QzText {
                                text: row.entry.text
                                size: 13
                                elide: Text.ElideRight
                                color: row.Qz.tokens[row.entry.role]
                                Accessible.ignored: true
                            }
                            QzText {
                                visible: row.entry.behind
                                text: "  \u00b7  update available"
                                size: 13
                                color: row.Qz.tokens.warn
                                Accessible.ignored: true
                            }
                        }
                    }
                    Row {
                        id: trailing
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        QzCount {
                            visible: row.entry.waiting > 0
                            count: row.entry.waiting
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        QzIconButton {
                            objectName: "machine-more-" + row.entry.id
                            icon: "more"
                            tooltip: "Rename, ports, files\u2026"
                            Accessible.role: Accessible.Button
                            Accessible.name: tooltip
                            anchors.verticalCenter: parent.verticalCenter
                            onTapped: root.machineActions(row.entry)
                        }
                        QzIcon {
                            name: "chevron-right"
                            size: 14; width: 14; height: 14
                            color: row.Qz.tokens.fgFaint
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: row.Qz.tokens.rule }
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
