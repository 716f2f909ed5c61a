import QtQuick
import Quenmar.Kit
import Quenmar.Root

// The root view of the application: the lifecycle observer around the router's pages, on the
// page background of the current theme. Until start-up has made the router it draws only that
// background.
QzLifecycle {
    id: root

    required property QuenmarAppModel viewModel

    Rectangle {
        objectName: "appLoaded"
        anchors.fill: parent
        color: root.Qz.tokens.bg
        Accessible.name: root.viewModel.title
    }
    RouteHost {
        objectName: "routeHost"
        anchors.fill: parent
        source: root.viewModel.pages
    }
}
