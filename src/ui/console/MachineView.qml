import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Console

// The console's page for one machine: place bar, workspace toolbar with the layout controls,
// and the sessions as panes (one at a time in Single, a grid in Grid). Everything it shows
// and does goes through its MachineViewController; the controls placed by other parts of the
// console go into the slots.
Rectangle {
    id: root
    required property MachineViewController controller
    property real termAlpha: 1
    property real fontSize: 13
    // Slots: the workspace tabs, the session list (Single), the files dock, the vitals strip,
    // the enrolment panel, the picture behind the panes and the bar tools placed by others.
    property alias tabs: tabsHolder.data
    property alias sessionList: listHolder.data
    property alias filesDock: dockHolder.data
    property alias vitals: bar.vitals
    property alias enrolPanel: enrolHolder.data
    property alias wallpaper: wallHolder.data
    property alias fingerprintTool: fingerprintHolder.data
    property alias lookTools: lookHolder.data
    signal back()
    signal openPinned()
    signal jump()
    signal machineActions()
    signal ports()
    objectName: "machine-view"
    color: Qz.tokens.bg

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PlaceBar {
            id: bar
            Layout.fillWidth: true
            title: root.controller.title
            askingCount: root.controller.askingCount
            showAsking: root.controller.showAsking
            onBack: root.back()
            subtitle: LinkState {
                mark: root.controller.linkMark
                line: root.controller.linkText
            }
            actions: [
                QzBarGlyph {
                    objectName: "machine-more"
                    icon: "more"
                    tooltip: "Rename, workspaces, unpair…"
                    onTapped: root.machineActions()
                },
                QzBarGlyph {
                    objectName: "machine-ports"
                    icon: "antenna"
                    tooltip: "Ports and previews"
                    actionable: !root.controller.unusable
                    onTapped: root.ports()
                },
                QzBarGlyph {
                    objectName: "machine-files"
                    icon: "folder"
                    tooltip: root.controller.filesOpen ? "Close Files" : "Files"
                    active: root.controller.filesOpen
                    label: root.controller.filesCount > 0 ? String(root.controller.filesCount) : ""
                    onTapped: root.controller.toggleFiles()
                },
                Row { id: fingerprintHolder },
                QzBarGlyph {
                    objectName: "machine-pinned"
                    visible: root.controller.pinnedCount > 0
                    icon: "pin"
                    tooltip: "Pinned terminals"
                    label: String(root.controller.pinnedCount)
                    onTapped: root.openPinned()
                },
                QzBarGlyph {
                    icon: "search"
                    tooltip: "Go to…  " + ConsoleRules.keyText("Ctrl+K")
                    onTapped: root.jump()
                },
                Row { id: lookHolder; spacing: 4 },
                QzButton {
                    objectName: "machine-new"
                    kind: QzButton.Primary
                    small: true
                    icon: "plus"
                    label: "New"
                    tooltip: "New terminal  " + ConsoleRules.keyText("Ctrl+Shift+T")
                    actionable: !root.controller.unusable
                    onPressed: root.controller.newTerminal()
                }
            ]
        }
        Rectangle {
            objectName: "offline-notice"
            visible: root.controller.offline
            Layout.fillWidth: true
            implicitHeight: 34
            color: Qz.tokens.warnTint
            QzText {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                text: "This machine is offline. Its sessions show again when it is back."
                size: 13
                color: Qz.tokens.warn
            }
        }
        Item {
            id: enrolHolder
            visible: root.controller.enrolNeeded
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            implicitHeight: childrenRect.height
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            Item {
                id: tabsHolder
                Layout.fillWidth: true
                implicitHeight: 32
            }
            QzSegmented {
                objectName: "layout-picker"
                value: root.controller.grid ? "grid" : "single"
                tooltip: "Layout for " + root.controller.workspaceName
                segments: [{ value: "single", label: "Single" }, { value: "grid", label: "Grid" }]
                onChanged: v => root.controller.chooseView(v)
            }
            ColumnsPicker {
                visible: root.controller.grid
                columns: root.controller.cols
                tooltip: "Columns for " + root.controller.workspaceName
                onPicked: n => root.controller.chooseColumns(n)
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qz.tokens.rule
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            Item {
                id: listHolder
                visible: !root.controller.grid && root.controller.items.count > 0 && children.length > 0
                Layout.preferredWidth: 328
                Layout.fillHeight: true
                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: root.Qz.tokens.rule
                }
            }
            Item {
                objectName: "panes-area"
                Layout.fillWidth: true
                Layout.fillHeight: true

                QzEmptyState {
                    anchors.fill: parent
                    anchors.margins: 24
                    visible: root.controller.items.count === 0
                    title: root.controller.emptyTitle
                    sub: root.controller.emptyText
                    action: QzButton {
                        kind: QzButton.Primary
                        label: "New terminal"
                        actionable: !root.controller.unusable
                        onPressed: root.controller.newTerminal()
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    visible: root.controller.items.count > 0
                    color: "#131311"
                    Item {
                        id: wallHolder
                        anchors.fill: parent
                    }
                    // The loaders instantiate these components in their own context, so they
                    // cannot be bound; root is reached through the file's scope.
                    // qmllint disable unqualified
                    Loader {
                        anchors.fill: parent
                        active: root.controller.grid
                        sourceComponent: PaneGrid {
                            model: root.controller.items
                            columns: root.controller.cols
                            activeKey: root.controller.activeKey
                            canStartAgain: !root.controller.unusable
                            termAlpha: root.termAlpha
                            fontSize: root.fontSize
                            paneOf: key => root.controller.paneFor(key.substring(key.indexOf("/") + 1))
                            onActivated: key => root.controller.activate(key)
                            onReordered: (dragged, target, after) => root.controller.reorder(dragged, target, after)
                            onCloseRequested: key => root.controller.closeSession(key.substring(key.indexOf("/") + 1))
                            onRenameRequested: (key, name) => root.controller.renameSession(key.substring(key.indexOf("/") + 1), name)
                            onStartAgainRequested: key => root.controller.startAgainSession(key.substring(key.indexOf("/") + 1))
                        }
                    }
                    Loader {
                        anchors.fill: parent
                        active: !root.controller.grid
                        sourceComponent: Item {
                            Repeater {
                                model: root.controller.items
                                delegate: SessionPane {
                                    id: single
                                    required property var model
                                    objectName: "single-" + single.model.sessionId
                                    anchors.fill: parent
                                    visible: single.model.sessionId === root.controller.current
                                    item: single.model
                                    pane: root.controller.paneFor(single.model.sessionId)
                                    autofocus: visible
                                    canStartAgain: !root.controller.unusable
                                    termAlpha: root.termAlpha
                                    fontSize: root.fontSize
                                    onCloseRequested: root.controller.closeSession(single.model.sessionId)
                                    onRenameRequested: name => root.controller.renameSession(single.model.sessionId, name)
                                    onStartAgainRequested: root.controller.startAgainSession(single.model.sessionId)
                                }
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }
            Item {
                id: dockHolder
                visible: root.controller.filesOpen && children.length > 0
                Layout.preferredWidth: 340
                Layout.fillHeight: true
            }
        }
    }
}
