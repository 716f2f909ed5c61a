import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Console
import Quenmar.Machine
import Quenmar.Sessions

// The console's page for one machine: place bar, workspace toolbar with the layout controls,
// and the sessions as panes (one at a time in Single, a grid in Grid). Everything it shows
// and does goes through its MachineViewState. The controls of other parts of the console
// come from `tools` (shared by the views) and `parts` (this machine's); either may be left
// unset, and the slots take further controls.
// The loaders make their components in their own context, so they cannot be bound; root is
// reached through the file's scope, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
Rectangle {
    id: root
    required property MachineViewState controller
    property real termAlpha: 1
    property real fontSize: 13
    property ConsoleTools tools: null
    property MachineViewParts parts: null
    // The terminals' background opacity: the backdrop's while there is one.
    readonly property real paneAlpha: root.tools && root.tools.backdrop ? root.tools.backdrop.termAlpha : root.termAlpha
    readonly property PaneChrome chrome: root.tools ? root.tools.chrome : null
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

    // A pane's close: through the session operations' confirmation when they are placed.
    function closePane(sessionId) {
        const ops = opsLoader.item as SessionOps
        if (ops)
            ops.close(root.controller.machineId, sessionId)
        else
            root.controller.closeSession(sessionId)
    }

    Connections {
        target: root.controller
        function onCloseAsked(sessionId) { root.closePane(sessionId) }
    }

    Loader {
        id: opsLoader
        active: root.tools !== null && root.tools.operations !== null
        sourceComponent: SessionOps { operations: root.tools.operations }
    }
    Connections {
        target: root.chrome
        enabled: root.visible
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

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
            // The machine's vitals, from its parts.
            vitals: Loader {
                active: root.parts !== null && root.parts.vitals !== null
                visible: active
                width: parent ? parent.width : 0
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                sourceComponent: VitalsStrip {
                    objectName: "vitals-strip"
                    viewModel: root.parts.vitals
                }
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
                Row {
                    id: fingerprintHolder
                    // No slot in the bar without the button, nor while it hides itself.
                    visible: fingerprintLoader.active && root.parts.fingerprint.shown
                    Loader {
                        id: fingerprintLoader
                        active: root.parts !== null && root.parts.fingerprint !== null
                        visible: active
                        sourceComponent: FingerprintButton { viewModel: root.parts.fingerprint }
                    }
                },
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
                    objectName: "go-to-glyph"
                    tooltip: ConsoleRules.goToTip()
                    onTapped: root.jump()
                },
                Row {
                    id: lookHolder
                    spacing: 4
                    Loader {
                        active: root.tools !== null && root.tools.notify !== null
                        visible: active
                        sourceComponent: NotifyControls { viewModel: root.tools.notify }
                    }
                    Loader {
                        active: root.tools !== null && root.tools.wallpaperPicker !== null
                        visible: active
                        sourceComponent: WallpaperPicker { viewModel: root.tools.wallpaperPicker }
                    }
                    Loader {
                        active: root.tools !== null && root.tools.themeToggle !== null
                        visible: active
                        sourceComponent: ThemeToggleButton { viewModel: root.tools.themeToggle }
                    }
                },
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
        MachineNotice {
            visible: root.controller.offline
            Layout.fillWidth: true
        }
        // This device's enrolment command while the machine asks for it, at most 720 wide.
        Item {
            id: enrolHolder
            objectName: "enrol-block"
            visible: root.controller.enrolNeeded
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            implicitHeight: childrenRect.height + 24
            Loader {
                id: enrolLoader
                x: 16
                y: 12
                width: parent.width - 32
                active: root.controller.enrolNeeded && root.parts !== null && root.parts.enrolPanel !== null
                visible: active
                sourceComponent: EnrollPanel { viewModel: root.parts.enrolPanel }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            Item {
                id: tabsHolder
                Layout.fillWidth: true
                implicitHeight: Math.max(32, tabsLoader.implicitHeight)
                Loader {
                    id: tabsLoader
                    width: parent.width
                    active: root.parts !== null && root.parts.tabs !== null
                    sourceComponent: WorkspaceTabs { viewModel: root.parts.tabs }
                }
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
                visible: !root.controller.grid && root.controller.items.count > 0
                         && (listLoader.active || children.length > 2)
                Layout.preferredWidth: 328
                Layout.fillHeight: true
                Loader {
                    id: listLoader
                    anchors.fill: parent
                    anchors.rightMargin: 1
                    active: root.parts !== null && root.parts.sessionList !== null
                    sourceComponent: SessionList { viewModel: root.parts.sessionList }
                }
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
                        Loader {
                            anchors.fill: parent
                            active: root.tools !== null && root.tools.backdrop !== null
                            sourceComponent: ConsoleBackdrop {
                                viewModel: root.tools.backdrop
                                color: "#131311"
                            }
                        }
                    }
                    Loader {
                        anchors.fill: parent
                        active: root.controller.grid
                        sourceComponent: PaneGrid {
                            model: root.controller.items
                            columns: root.controller.cols
                            activeKey: root.controller.activeKey
                            canStartAgain: !root.controller.unusable
                            termAlpha: root.paneAlpha
                            chrome: root.chrome
                            fontSize: root.fontSize
                            paneOf: key => root.controller.paneFor(ConsoleRules.paneKey(key).sessionId)
                            onActivated: key => root.controller.activate(key)
                            onReordered: (dragged, target, after) => root.controller.reorder(dragged, target, after)
                            onCloseRequested: key => root.closePane(ConsoleRules.paneKey(key).sessionId)
                            onRenameRequested: (key, name) => root.controller.renameSession(ConsoleRules.paneKey(key).sessionId, name)
                            onStartAgainRequested: key => root.controller.startAgainSession(ConsoleRules.paneKey(key).sessionId)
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
                                    item: single.model.row
                                    pane: root.controller.paneFor(single.model.sessionId)
                                    autofocus: visible
                                    canStartAgain: !root.controller.unusable
                                    termAlpha: root.paneAlpha
                                    chrome: root.chrome
                                    fontSize: root.fontSize
                                    onCloseRequested: root.closePane(single.model.sessionId)
                                    onRenameRequested: name => root.controller.renameSession(single.model.sessionId, name)
                                    onStartAgainRequested: root.controller.startAgainSession(single.model.sessionId)
                                }
                            }
                        }
                    }
                }
            }
            Item {
                id: dockHolder
                visible: root.controller.filesOpen && (dockLoader.active || children.length > 1)
                Layout.preferredWidth: 392
                Layout.fillHeight: true
                Loader {
                    id: dockLoader
                    anchors.fill: parent
                    active: root.parts !== null && root.parts.filesDock !== null
                    sourceComponent: FilesDock { viewModel: root.parts.filesDock }
                }
            }
        }
    }
}
