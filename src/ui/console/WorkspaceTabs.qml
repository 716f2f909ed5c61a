import QtQuick
import Quenmar.Kit
import Quenmar.Console
import Quenmar.Workspace

// The row of workspace chips at the top of a machine's view: "All", one chip per workspace
// (drag to reorder, a menu for colour, rename and delete), the new-workspace chip, and the
// unlock row or the "workspaces unavailable" chip when the workspaces cannot be shown.
// The popover's menu is a Component that QzPopover loads in its own Loader, so this file cannot
// bind its components to their context; the menu and the delegates reach the ids of this
// document through its context, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
Flow {
    id: root
    required property WorkspaceTabsModel viewModel
    readonly property string dragType: "application/x-quenmar-workspace"
    objectName: "workspace-tabs"
    spacing: 6

    Connections {
        target: root.viewModel
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    // The text of the rename field while its confirmation is open.
    QtObject { id: renameState; property string text: "" }
    Component {
        id: renameField
        QzInput {
            width: parent ? parent.width : 300
            autofocus: true
            accessibleName: "Workspace name"
            text: renameState.text
            onEdited: (text) => renameState.text = text
        }
    }

    function create() {
        const dialog = root.viewModel.newDialog()
        QzSheets.showQzSheet(root, {
            title: "New workspace",
            body: String(Qt.resolvedUrl("WorkspaceDialog.qml")),
            properties: { viewModel: dialog }
        })
    }
    function rename(id, name) {
        renameState.text = name
        const model = root.viewModel
        QzSheets.showQzConfirm(root, {
            title: "Rename workspace",
            message: "The new name syncs to your other devices.",
            confirmLabel: "Rename",
            extra: renameField,
            canConfirm: () => model.canRename(renameState.text)
        }).then((ok) => { if (ok) model.rename(id, renameState.text) })
    }
    function remove(id) {
        const model = root.viewModel
        QzSheets.showQzConfirm(root, {
            title: model.deleteTitle(id),
            message: "Sessions stay running and become unassigned.",
            confirmLabel: "Delete",
            danger: true
        }).then((ok) => { if (ok) model.remove(id) })
    }

    WorkspaceChip {
        objectName: "chip-all"
        label: "All"
        selected: root.viewModel.allSelected
        onTapped: root.viewModel.select("__all__")
        QzCount {
            visible: root.viewModel.allCount > 0
            count: root.viewModel.allCount
        }
    }

    Repeater {
        model: root.viewModel.chips
        delegate: WorkspaceChip {
            id: chip
            required property string key
            required property string workspaceName
            required property string workspaceColor
            required property int sessions
            required property int waiting
            required property bool chosen
            objectName: "chip-" + key
            label: workspaceName
            selected: chosen
            showLead: true
            leadColor: QzWorkspaceColor.of(workspaceColor, root.Qz.tokens.fgFaint)
            opacity: root.viewModel.draggedId === key ? 0.4 : 1
            onTapped: root.viewModel.select(chip.key)

            Drag.dragType: Drag.Automatic
            Drag.supportedActions: Qt.MoveAction
            Drag.keys: [root.dragType]
            Drag.mimeData: ({ "application/x-quenmar-workspace": chip.key })
            Drag.onDragFinished: root.viewModel.dragEnded()

            QzText {
                objectName: "chip-count"
                text: chip.sessions
                size: 12
                mono: true
                color: chip.selected ? QzKit.alpha(root.Qz.tokens.onFg, 0.72) : root.Qz.tokens.fgFaint
            }
            QzCount {
                visible: chip.waiting > 0
                count: chip.waiting
            }
            QzPopover {
                id: menu
                align: QzPopoverState.Left
                panelWidth: 200
                width: 16
                height: 16
                QzIcon {
                    objectName: "chip-menu"
                    name: "chevron-down"
                    size: 12; width: 16; height: 16
                    color: chevronHover.hovered ? (chip.selected ? root.Qz.tokens.onFg : root.Qz.tokens.fg)
                                                : (chip.selected ? QzKit.alpha(root.Qz.tokens.onFg, 0.72) : root.Qz.tokens.fgFaint)
                    QzHover {
                        id: chevronHover
                        anchors.fill: parent
                        tappable: true
                        Accessible.role: Accessible.ButtonMenu
                        Accessible.name: "Workspace options"
                        Accessible.onPressAction: menu.toggle()
                        onTapped: menu.toggle()
                    }
                }
                menu: Component {
                    Column {
                        padding: 10
                        spacing: 8
                        width: 200
                        QzFieldName { text: "Colour" }
                        WorkspaceSwatches {
                            width: 180
                            palette: root.viewModel.palette
                            current: chip.workspaceColor
                            onPicked: (color) => { menu.close(); root.viewModel.recolor(chip.key, color) }
                        }
                        QzMenuItem {
                            width: 180
                            label: "Rename"
                            onTapped: { menu.close(); root.rename(chip.key, chip.workspaceName) }
                        }
                        QzMenuItem {
                            width: 180
                            label: "Delete"
                            danger: true
                            onTapped: { menu.close(); root.remove(chip.key) }
                        }
                    }
                }
            }

            // Above the chip's own tap area, so a press that moves far enough becomes a drag.
            overlay: [
                Item {
                    anchors.fill: parent
                    DragHandler {
                        id: dragger
                        target: null
                        onActiveChanged: {
                            if (!active)
                                return
                            const grab = dragger.centroid.pressPosition
                            root.viewModel.dragStarted(chip.key, grab.x)
                            chip.Drag.hotSpot = grab
                            chip.grabToImage((result) => {
                                chip.Drag.imageSource = result.url
                                chip.Drag.active = true
                            })
                        }
                    }
                },
                DropArea {
                    anchors.fill: parent
                    keys: [root.dragType]
                    onEntered: (drag) => root.viewModel.hover(chip.key, drag.x, chip.width)
                    onExited: root.viewModel.leave(chip.key)
                    onDropped: (drop) => {
                        root.viewModel.drop(drop.getDataAsString(root.dragType), chip.key, drop.x, chip.width)
                        drop.accept(Qt.MoveAction)
                    }
                },
                Rectangle {
                    objectName: "chip-mark"
                    visible: root.viewModel.markId === chip.key
                    width: 2
                    height: chip.height
                    x: root.viewModel.markSide === "before" ? -4 : chip.width + 2
                    color: root.Qz.tokens.fg
                }
            ]
        }
    }

    WorkspaceChip {
        objectName: "chip-new"
        visible: root.viewModel.showNew
        icon: "plus"
        tooltip: "new workspace"
        onTapped: root.create()
    }

    WorkspaceUnlockInline {
        visible: root.viewModel.showUnlock
        viewModel: root.viewModel.unlock
        note: root.viewModel.unlockNote
    }

    WorkspaceChip {
        objectName: "chip-unavailable"
        visible: root.viewModel.showUnavailable
        label: "workspaces unavailable"
        icon: "refresh"
        tooltip: "try again"
        onTapped: root.viewModel.retryStatus()
    }
}
