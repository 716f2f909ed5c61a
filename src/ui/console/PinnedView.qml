import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Console

// The "Pinned" place: the pinned sessions of every machine as one wall of live terminals.
// The loaders below make their components in their own context, so the components reach
// this document's ids through the context, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
Rectangle {
    id: root
    required property PinnedViewState controller
    property real termAlpha: 1
    property real fontSize: 13
    // The controls shared with the machine view; may be left unset.
    property ConsoleTools tools: null
    readonly property real paneAlpha: root.tools && root.tools.backdrop ? root.tools.backdrop.termAlpha : root.termAlpha
    readonly property PaneChrome chrome: root.tools ? root.tools.chrome : null
    property alias wallpaper: wallHolder.data
    property alias lookTools: lookHolder.data
    signal back()
    signal jump()
    signal unlock()
    signal openSession(string machineId, string sessionId)
    objectName: "pinned-view"
    color: Qz.tokens.bg

    Connections {
        target: root.chrome
        enabled: root.visible
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    // A pane's close: through the session operations' confirmation when they are placed.
    function closePane(key) {
        const ops = opsLoader.item as SessionOps
        const pane = ConsoleRules.paneKey(key)
        if (ops)
            ops.close(pane.machineId, pane.sessionId)
        else
            root.controller.closeSession(key)
    }

    Loader {
        id: opsLoader
        active: root.tools !== null && root.tools.operations !== null
        sourceComponent: SessionOps { operations: root.tools.operations }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        PlaceBar {
            Layout.fillWidth: true
            title: "Pinned"
            askingCount: root.controller.waitingCount
            showAsking: true
            onBack: root.back()
            subtitle: QzText {
                visible: root.controller.paneCount > 0
                text: root.controller.subtitle
                size: 13
                color: Qz.tokens.fgSoft
                elide: Text.ElideRight
            }
            actions: [
                ColumnsPicker {
                    visible: root.controller.paneCount >= 2
                    columns: root.controller.cols
                    tooltip: "Columns"
                    onPicked: n => root.controller.setCols(n)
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
                }
            ]
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            QzSpinner {
                anchors.centerIn: parent
                visible: root.controller.body === "loading"
            }
            QzEmptyState {
                objectName: "pinned-empty"
                anchors.fill: parent
                anchors.margins: 24
                visible: root.controller.emptyTitle.length > 0
                title: root.controller.emptyTitle
                sub: root.controller.emptyText
                action: QzButton {
                    visible: root.controller.body === "locked"
                    kind: QzButton.Primary
                    label: "Unlock"
                    onPressed: root.unlock()
                }
            }
            Rectangle {
                anchors.fill: parent
                visible: root.controller.body === "wall"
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
                PaneGrid {
                    anchors.fill: parent
                    model: root.controller.items
                    columns: root.controller.cols
                    activeKey: root.controller.activeKey
                    pinnedWall: true
                    termAlpha: root.paneAlpha
                    chrome: root.chrome
                    fontSize: root.fontSize
                    paneOf: key => root.controller.paneFor(key)
                    onActivated: key => root.controller.activate(key)
                    onReordered: (dragged, target, after) => root.controller.reorder(dragged, target, after)
                    onCloseRequested: key => root.closePane(key)
                    onRenameRequested: (key, name) => root.controller.renameSession(key, name)
                    onStartAgainRequested: key => root.controller.startAgainSession(key)
                    onOpenMachine: key => {
                        const pane = ConsoleRules.paneKey(key)
                        root.openSession(pane.machineId, pane.sessionId)
                    }
                }
            }
        }
    }
}
