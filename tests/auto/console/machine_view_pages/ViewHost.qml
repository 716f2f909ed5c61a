import QtQuick
import Quenmar.Console

// The machine view alone in a window, as the shell mounts it.
Item {
    id: root
    required property MachineViewState controller
    property real termAlpha: 1
    property ConsoleTools tools: null
    property MachineViewParts parts: null
    width: 1280
    height: 800
    MachineView {
        anchors.fill: parent
        controller: root.controller
        termAlpha: root.termAlpha
        tools: root.tools
        parts: root.parts
    }
}
