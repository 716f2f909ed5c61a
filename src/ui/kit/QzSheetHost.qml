import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit
import Quenmar.Terminal

// One open sheet: the barrier and the sheet frame, at the top centre of the window on the
// desktop, at the bottom at regular density. Closing it hands the result to `finished` and sets
// `done` (QzSheetHostBase). While open it owns the keyboard (KeyboardOverlay).
QzSheetHostBase {
    id: host
    objectName: "qz-sheet-host"
    // Read by the terminals: an open overlay owns the keyboard.
    KeyboardOverlay.open: !done
    property string title: ""
    property bool closable: true
    property Component body
    property var bodyProperties: ({})
    property bool dense: true
    property int edition: Qz.Light
    readonly property Item bodyItem: loader.item as Item
    signal finished(var value)

    anchors.fill: parent
    z: 9000
    // The sheet is a page of the caller's edition on the paper ground.
    Qz.edition: host.edition
    Qz.ground: Qz.Paper
    Qz.dense: host.dense
    opacity: 0
    Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.Linear } }
    // What had the keyboard before the sheet opened: it gets it back when the sheet closes.
    property Item focusBefore: null
    Component.onCompleted: {
        opacity = 1
        // The keyboard comes to the sheet, unless a field of its body has taken it already, so
        // that Escape reaches it.
        if (!host.holdsKeyboard()) {
            host.focusBefore = host.Window.activeFocusItem
            host.forceActiveFocus()
        }
    }
    function holdsKeyboard() {
        let item = host.Window.activeFocusItem
        while (item && item !== host)
            item = item.parent
        return item === host
    }
    // Escape dismisses the sheet, as a click on the barrier does; a sheet opened over it has the
    // keyboard and closes first.
    Keys.onEscapePressed: event => {
        event.accepted = true
        host.close(undefined)
    }

    function close(value) {
        if (done)
            return
        done = true
        finished(value)
        opacity = 0
        destroyTimer.start()
        if (host.holdsKeyboard() && host.focusBefore && host.focusBefore.visible)
            host.focusBefore.forceActiveFocus()
    }
    Timer { id: destroyTimer; interval: 150; onTriggered: host.destroy() }

    Rectangle {
        objectName: "sheetBarrier"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
        Accessible.role: Accessible.Button
        Accessible.name: "Close"
        Accessible.onPressAction: host.close(undefined)
        MouseArea {
            anchors.fill: parent
            onClicked: host.close(undefined)
        }
    }

    Rectangle {
        id: frame
        objectName: "qz-sheet"
        x: (host.width - width) / 2
        y: host.dense ? QzKit.deskSheetTop(host.height) : host.height - height
        width: host.dense ? QzKit.deskSheetWidth(host.width) : Math.min(host.width, 720)
        height: Math.min(column.implicitHeight,
                         host.dense ? host.height - y - 28 : host.height)
        color: host.Qz.tokens.surface
        clip: true
        // Presses on the sheet do not reach the barrier; nothing to announce.
        MouseArea { anchors.fill: parent; Accessible.ignored: true }
        Rectangle { width: parent.width; height: 2; color: host.Qz.tokens.fg }
        Column {
            id: column
            width: parent.width
            Item {
                id: header
                width: parent.width
                height: titleText.height + 12 + 12 + 12
                QzText {
                    id: titleText
                    objectName: "sheetTitle"
                    x: 20
                    y: 24
                    width: parent.width - 20 - (host.closable ? closeButton.width + 8 + 8 : 20)
                    text: host.title
                    // Titles may name something from a machine or from sync.
                    textFormat: Text.PlainText
                    size: 28
                    weight: 800
                    spacing: -1.0
                    lineFactor: 1.06
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                }
                QzThemedButton {
                    id: closeButton
                    objectName: "sheet-close"
                    visible: host.closable
                    look: QzThemedButton.TextOnly
                    label: "Close"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: titleText.verticalCenter
                    onPressed: host.close(undefined)
                }
            }
            Flickable {
                id: flick
                width: parent.width
                height: Math.min(contentHeight, Math.max(0, (host.dense ? host.height - frame.y - 28 : host.height) - header.height))
                contentHeight: loader.height
                clip: true
                interactive: contentHeight > height
                // A body taller than the sheet shows that it scrolls: a bar at the side and a
                // fade over the last visible lines until the end is reached.
                ScrollBar.vertical: ScrollBar {
                    objectName: "sheetScrollBar"
                    policy: flick.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                Rectangle {
                    objectName: "sheetMoreBelow"
                    parent: flick
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 36
                    visible: flick.interactive && !flick.atYEnd
                    gradient: Gradient {
                        GradientStop { position: 0; color: QzKit.alpha(host.Qz.tokens.surface, 0) }
                        GradientStop { position: 1; color: host.Qz.tokens.surface }
                    }
                }
                Loader {
                    id: loader
                    width: parent.width
                    sourceComponent: host.body
                    onLoaded: {
                        for (const k in host.bodyProperties)
                            item[k] = host.bodyProperties[k]
                        if (item.hasOwnProperty("sheet"))
                            item.sheet = host
                    }
                }
            }
        }
    }
}
