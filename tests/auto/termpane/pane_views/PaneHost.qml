import QtQuick
import Quenmar.Panes

// One pane; `grid` moves it to another place in the window, as a layout switch does: the old
// view goes, a new one binds to the same controller. Both places have the same size.
Item {
    id: root
    required property TerminalPaneController pane
    property bool grid: false
    property bool screen: false
    property TerminalScreenModel screenModel: null
    width: 760
    height: 460
    Component {
        id: paneComponent
        TerminalPane { pane: root.pane }
    }
    Component {
        id: screenComponent
        TerminalScreen {
            pane: root.pane
            screen: root.screenModel
            title: root.screenModel ? root.screenModel.title : "build"
            subtitle: root.screenModel ? root.screenModel.subtitle : "studio  ·  running"
        }
    }
    Loader {
        objectName: "single"
        x: 0
        y: 0
        width: root.screen ? root.width : 520
        height: root.screen ? root.height : 300
        active: !root.grid
        sourceComponent: root.screen ? screenComponent : paneComponent
    }
    Rectangle {
        x: 0
        y: 300
        width: root.width
        height: root.height - 300
        visible: root.grid
        color: "#2a2a27"
    }
    Loader {
        objectName: "cell"
        x: 236
        y: 158
        width: 520
        height: 300
        active: root.grid
        sourceComponent: paneComponent
    }
}
