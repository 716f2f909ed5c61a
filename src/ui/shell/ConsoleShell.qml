pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Shell

// The frame of the console's places: the navigation column on the left; on the right a thin
// strip in the page's ground (red while something needs the user on the agents place) above
// the page, which the caller puts into `pageArea`.
Rectangle {
    id: root
    required property ShellViewModel viewModel
    readonly property Item pageArea: page
    color: Qz.tokens.bg

    NavColumn {
        id: nav
        objectName: "nav-column"
        viewModel: root.viewModel
        width: 232
        height: root.height
    }
    QzGroundBar {
        id: strip
        objectName: "console-strip"
        anchors.left: nav.right
        anchors.right: parent.right
        height: 6
        ground: root.viewModel.redStrip ? Qz.Red : Qz.Paper
    }
    Item {
        id: page
        objectName: "console-page"
        anchors.left: nav.right
        anchors.right: parent.right
        anchors.top: strip.bottom
        anchors.bottom: parent.bottom
        clip: true
    }
}
