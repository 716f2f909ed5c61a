import QtQuick
import Quenmar.Kit
import Quenmar.Console

// The "Background" glyph of the place bars and its popover: no picture, a preset, the user's
// own picture or a new one, and the "Dim" and "Glass" levels.
// The popover's menu is a Component that QzPopover loads in its own Loader, so this file cannot
// bind its components to their context; the menu and the delegates reach the ids of this
// document through its context, which Qt 6.4's qmllint reports as unqualified.
// qmllint disable unqualified
QzPopover {
    id: root
    required property WallpaperPickerModel viewModel
    objectName: "wallpaper-picker"
    align: QzPopoverState.Right
    panelWidth: 300

    QzBarGlyph {
        objectName: "wallpaper-trigger"
        icon: "image"
        label: "Background"
        tooltip: "Background"
        active: root.open
        onTapped: root.toggle()
    }

    menu: Component {
        Column {
            id: content
            objectName: "wallpaper-popover"
            padding: 12
            spacing: 10
            width: root.panelWidth
            readonly property real inner: width - 2 * padding

            QzMenuHead { title: "Background"; width: content.inner }

            Flow {
                objectName: "wallpaper-tiles"
                width: content.inner
                spacing: 6
                Repeater {
                    model: root.viewModel.tiles
                    delegate: Rectangle {
                        id: tile
                        required property string kind
                        required property string image
                        required property string tooltip
                        required property bool chosen
                        required property int index
                        objectName: "wallpaper-tile-" + kind
                        width: 48
                        height: 34
                        Accessible.role: Accessible.Button
                        Accessible.name: tile.tooltip.length > 0 ? tile.tooltip
                                         : tile.kind === "none" ? "None" : tile.kind
                        Accessible.onPressAction: root.viewModel.tapTile(tile.index)
                        radius: 6
                        color: root.Qz.tokens.fill
                        border.width: tile.chosen ? 2 : 1
                        border.color: tile.chosen ? Qz.tokens.fg
                                      : (hover.hovered ? Qz.tokens.fgFaint : Qz.tokens.ruleStrong)
                        clip: true
                        Image {
                            anchors.fill: parent
                            anchors.margins: tile.border.width
                            source: tile.image
                            visible: tile.image.length > 0
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: 96
                            sourceSize.height: 68
                            asynchronous: true
                        }
                        QzText {
                            anchors.centerIn: parent
                            visible: tile.kind === "none"
                            text: "None"
                            size: 11
                            weight: 600
                            color: root.Qz.tokens.fgSoft
                        }
                        QzIcon {
                            anchors.centerIn: parent
                            visible: tile.kind === "choose"
                            name: "plus"
                            size: 16; width: 16; height: 16
                            color: root.Qz.tokens.fgSoft
                        }
                        QzHover {
                            id: hover
                            anchors.fill: parent
                            tappable: true
                            tooltip: tile.tooltip
                            onTapped: root.viewModel.tapTile(tile.index)
                        }
                    }
                }
            }

            WallpaperSliderRow {
                width: content.inner
                label: "Dim"
                tooltip: "how far the picture is veiled back"
                value: root.viewModel.dim
                from: 0
                to: 90
                enabledRow: root.viewModel.levelsEnabled
                onMoved: (position) => root.viewModel.moveDim(position)
            }
            WallpaperSliderRow {
                width: content.inner
                label: "Glass"
                tooltip: "how far the terminals let the background through"
                value: root.viewModel.glass
                from: 0
                to: 70
                enabledRow: root.viewModel.levelsEnabled
                onMoved: (position) => root.viewModel.moveGlass(position)
            }
            QzText {
                objectName: "wallpaper-credit"
                visible: root.viewModel.credit.length > 0
                width: content.inner
                text: root.viewModel.credit
                size: 11.5
                wrapMode: Text.Wrap
                color: root.Qz.tokens.fgFaint
            }
            QzText {
                objectName: "wallpaper-error"
                visible: root.viewModel.error.length > 0
                width: content.inner
                text: root.viewModel.error
                size: 12
                wrapMode: Text.Wrap
                color: root.Qz.tokens.dangerText
            }
            QzButton {
                objectName: "wallpaper-remove"
                visible: root.viewModel.hasCustom
                kind: QzButton.Ghost
                small: true
                label: "Remove your picture"
                onPressed: root.viewModel.removeCustom()
            }
        }
    }
}
