import QtQuick
import Quenmar.Kit

// Every part of the kit, in both editions on all three grounds.
Item {
    id: gallery
    width: 3 * 420
    height: 2 * 1220

    Repeater {
        model: 6
        delegate: QzEdition {
            id: cell
            required property int index
            readonly property int ground: [Qz.Paper, Qz.Red, Qz.Ink][index % 3]
            objectName: "cell" + index
            edition: index < 3 ? Qz.Light : Qz.Dark
            x: (index % 3) * 420
            y: Math.floor(index / 3) * 1220
            width: 420
            height: 1220
            QzOn {
                width: 420
                height: 1220
                ground: cell.ground
                fill: true
                Column {
                    x: 16; y: 0
                    width: 388
                    spacing: 10
                    QzHeader { title: "Machines"; back: true; width: parent.width }
                    QzWordmark { size: 19 }
                    QzSentence { width: parent.width; text: "Nothing running"; sub: "Start a session on a machine." }
                    Row {
                        spacing: 8
                        QzButton { label: "Normal" }
                        QzButton { label: "Primary"; kind: QzButton.Primary; icon: "plus" }
                        QzButton { label: "Ghost"; kind: QzButton.Ghost }
                    }
                    Row {
                        spacing: 8
                        QzButton { label: "Delete"; kind: QzButton.Destructive; small: true }
                        QzButton { label: "Disabled"; kind: QzButton.Primary; actionable: false; small: true }
                        QzIconButton { icon: "more"; tooltip: "More" }
                        QzBarGlyph { icon: "terminal"; label: "Shell"; active: true }
                        QzBarGlyph { icon: "folder" }
                    }
                    QzTabs { width: parent.width; tabs: ["Agents", "Machines", "Pinned"]; selected: 1 }
                    Row {
                        spacing: 10
                        QzTabs { compact: true; tabs: ["All", "Work"]; selected: 0 }
                        QzSegmented {
                            value: "grid"
                            tooltip: "Layout"
                            segments: [{ value: "grid", label: "Grid" }, { value: "wall", label: "Wall" },
                                       { value: "list", icon: "search" }]
                        }
                    }
                    Row {
                        spacing: 10
                        QzCount { count: 3 }
                        QzStamp { text: "needs you"; size: 11 }
                        QzSpinner { size: 18 }
                        QzMark { size: 22 }
                        QzToggle { value: true }
                        QzToggle { value: false }
                    }
                    QzSwitch { width: parent.width; label: "Push notifications"; value: true }
                    QzSectionHeader { width: parent.width; label: "Security" }
                    QzLinkRow { width: parent.width; label: "Passkeys" }
                    QzLinkRow { width: parent.width; label: "Unavailable"; actionable: false }
                    QzErrorStrip { width: parent.width; message: "Can\u2019t reach quenmar \u2014 check your connection."; retryable: true }
                    QzFieldName { text: "Name" }
                    QzInput { fixedWidth: parent.width; hint: "my-laptop" }
                    QzField { width: parent.width; label: "Password"; obscure: true; text: "secret" }
                    QzMonoPanel { width: parent.width; text: "ssh-ed25519 AAAAC3Nza quenmar"; copyable: true }
                    QzStateLine { text: "reconnecting\u2026"; leading: Rectangle { width: 8; height: 8; radius: 4; color: "orange" } }
                    QzMenuPanel {
                        panelWidth: 220
                        QzMenuHead { title: "Session" }
                        QzMenuItem { label: "Rename" }
                        QzMenuItem { label: "Stop"; danger: true }
                    }
                    QzSheetAction { width: parent.width; label: "Delete session"; icon: "trash"; danger: true }
                    MdLite {
                        width: parent.width
                        text: "## Plan\nRun **tests** with `ctest`:\n- build\n- check\n```\nctest -j4\n```"
                    }
                }
            }
        }
    }
}
