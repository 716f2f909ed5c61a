import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The console page's ground: the page colour, and over it the chosen picture at its dim level.
// Terminal panes read `termAlpha` for their own background.
Rectangle {
    id: root
    required property ConsoleBackdropModel viewModel
    readonly property real termAlpha: root.viewModel.termAlpha
    color: Qz.tokens.bg

    WallpaperField {
        anchors.fill: parent
        image: root.viewModel.image
        dim: root.viewModel.dim
        tint: root.color
    }
}
