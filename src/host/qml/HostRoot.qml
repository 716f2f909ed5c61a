pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// The host's frame around the application: the menu bar, the content area that the
// application's root view fills, and the small dialog that tells how an update check ended.
Item {
    id: root
    property var applicationMenu
    readonly property Item contentArea: content
    // What the dialog says and whether it shows.
    readonly property string noticeText: noticeText.text
    readonly property bool noticeShown: notice.visible
    // Shows the outcome of an update check in the dialog.
    function showNotice(text) {
        noticeText.text = text
        notice.open()
    }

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

    Dialog {
        id: notice
        objectName: "hostNotice"
        anchors.centerIn: parent
        modal: true
        title: "Software Update"
        standardButtons: Dialog.Ok
        Label {
            id: noticeText
            objectName: "hostNoticeText"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            width: Math.min(360, root.width - 80)
        }
    }
}
