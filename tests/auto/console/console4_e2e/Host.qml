import QtQuick
import Quenmar.Console

// The machine view as the shell mounts it, with the controls of its machine.
Item {
    id: root
    required property MachineViewState controller
    property MachineViewParts parts: null
    width: 1280
    height: 800
    MachineView {
        anchors.fill: parent
        controller: root.controller
        parts: root.parts
    }
}
