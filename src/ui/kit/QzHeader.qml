import QtQuick
import Quenmar.Kit

// A page header, 52 high: an optional back button, the title filling the row, the actions,
// and a bottom hairline on the paper ground when `rule` is set. The title is `title` as text,
// or `titleItem`, any view, in its place. Text inside never grows past 1.15 times its size,
// whatever the desktop's text scale.
Item {
    id: root
    property string title: ""
    property Item titleItem: null
    property bool back: false
    property bool rule: true
    property alias actions: actionRow.data
    signal backRequested()
    // Set to a function that pops the page when a navigator can; otherwise back goes home.
    property var pop: null
    width: parent ? parent.width : 400
    implicitHeight: 52
    height: 52
    Qz.maxTextScale: 1.15

    function placeTitle() {
        if (!titleItem || titleItem.parent === titleSlot)
            return
        titleItem.parent = titleSlot
        titleItem.width = Qt.binding(() => titleSlot.width)
        titleItem.y = Qt.binding(() => (titleSlot.height - titleItem.height) / 2)
    }
    onTitleItemChanged: placeTitle()
    Component.onCompleted: placeTitle()

    QzGlyphButton {
        id: backButton
        visible: root.back
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        icon: "arrow-left"
        tooltip: "Back"
        onTapped: {
            root.backRequested()
            // pop is the caller's function or null, checked before the call; Qt 6.4's qmllint
            // cannot see the check and warns about calling a var property.
            if (!(typeof root.pop === "function" && root.pop())) // qmllint disable type
                QzKit.goHome()
        }
    }
    Item {
        id: titleSlot
        objectName: "headerTitleSlot"
        anchors.left: root.back ? backButton.right : parent.left
        anchors.leftMargin: root.back ? 0 : 20
        anchors.right: actionRow.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        QzText {
            objectName: "headerTitle"
            visible: !root.titleItem
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            size: root.Qz.theme.titleLarge.size
            weight: root.Qz.theme.titleLarge.weight
            spacing: root.Qz.theme.titleLarge.letterSpacing
            elide: Text.ElideRight
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
    }
    Rectangle {
        objectName: "headerRule"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: root.rule && root.Qz.ground === Qz.Paper ? root.Qz.tokens.rule : "transparent"
    }
}
