import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// The settings screen. Embedded (the console's settings place): the scrolling column alone.
// Standalone: a page with the header "Settings" and a back button above the same column.
Rectangle {
    id: root
    required property SettingsController viewModel
    property bool embedded: true
    // The scrolling area, for views and tests that scroll to a section.
    readonly property Flickable flickable: scroller
    color: embedded ? "transparent" : Qz.tokens.bg

    Component.onCompleted: root.viewModel.start()

    Connections {
        target: root.viewModel
        function onToast(message) { QzSheets.showQzToast(root, message) }
    }

    QzHeader {
        id: header
        objectName: "settings-header"
        visible: !root.embedded
        width: parent.width
        height: visible ? 52 : 0
        back: true
        title: "Settings"
    }
    Flickable {
        id: scroller
        objectName: "settings-scroller"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: measure.implicitHeight + 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        QzMeasure {
            id: measure
            y: 4
            width: scroller.width
            SettingsColumn {
                x: 20
                width: Math.min(scroller.width, 720) - 40
                viewModel: root.viewModel
            }
        }
    }
}
