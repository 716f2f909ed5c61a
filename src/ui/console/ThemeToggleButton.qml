import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The place bars' glyph that flips the theme between light and dark.
QzBarGlyph {
    id: root
    required property ThemeToggleModel viewModel
    objectName: "theme-toggle"
    icon: root.viewModel.icon
    tooltip: root.viewModel.tooltip
    active: false
    onTapped: root.viewModel.toggle()
}
