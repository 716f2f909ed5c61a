pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The host's frame around the application: the menu bar and the content area that the
// application's root view fills.
Item {
    id: root
    property var applicationMenu
    readonly property Item contentArea: content

    MenuBar {
        id: bar
        width: parent.width
        Menu {
            id: appMenu
            title: root.applicationMenu ? root.applicationMenu.title : ""
            Instantiator {
                model: root.applicationMenu
                delegate: MenuItem {
                    required property int index
                    required property string title
                    text: title
                    onTriggered: root.applicationMenu.trigger(index)
                }
                onObjectAdded: (index, object) => appMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => appMenu.removeItem(object)
            }
        }
    }

    Item {
        id: content
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
