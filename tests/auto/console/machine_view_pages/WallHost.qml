import QtQuick
import Quenmar.Console

// The pinned wall alone in a window, as the shell mounts it.
Item {
    id: root
    required property PinnedViewState controller
    property ConsoleTools tools: null
    width: 1280
    height: 800
    PinnedView {
        anchors.fill: parent
        controller: root.controller
        tools: root.tools
    }
}
