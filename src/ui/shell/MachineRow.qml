pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit

// One machine of the machines place: its name, the status line for its connection with the
// update notice, the waiting count, the actions button and a chevron. `entry` is the page's
// row ({id, name, mark, text, role, behind, waiting, ...}).
Item {
    id: row
    required property var entry
    signal opened(string id)
    signal machineActions(var entry)
    objectName: "machine-row-" + entry.id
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
        onTapped: row.opened(row.entry.id)
        onSecondaryTapped: row.machineActions(row.entry)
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
            onTapped: row.machineActions(row.entry)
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
