pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// One session in a list: title with its pin and mute marks and the age of the last line, the
// last line's preview, and the status line with the machine and the workspace. A click opens
// the session (or, with `opensSession` false, only reports `tapped`); a long press or a secondary click opens its actions.
// Every text from a machine or from sync is drawn as plain text.
Item {
    id: root
    // Null only while the list around the row is taken down.
    required property SessionsViewModel sessions
    required property var row
    property bool selected: false
    // A host with its own tap action sets this false and handles `tapped`.
    property bool opensSession: true
    signal tapped()
    readonly property bool pinned: sessions !== null && sessions.marks >= 0 && sessions.pinned(row)
    readonly property bool muted: sessions !== null && sessions.marks >= 0 && sessions.muted(row)
    readonly property string age: sessions ? sessions.age(row) : ""
    readonly property PressGesture gesture: sessions ? sessions.press(root) : null
    width: parent ? parent.width : 400
    implicitHeight: Math.max(64, content.implicitHeight + 28)
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: row.title

    function tap() {
        root.tapped()
        if (root.opensSession)
            QzKit.qzOpenSession(root, root.row.machineId, root.row.sessionId)
    }
    function openActions() {
        SessionSheets.showSessionActions(root, root.sessions, root.row)
    }

    Connections {
        target: root.gesture
        function onHeld() { root.openActions() }
    }

    Rectangle {
        anchors.fill: parent
        color: root.selected ? root.Qz.tokens.fill : (area.pressed ? root.Qz.theme.highlight : "transparent")
    }

    QzMeasure {
        y: 14
        Column {
            id: content
            x: 20
            width: parent.width - 40
            spacing: 4
            Item {
                width: parent.width
                height: title.implicitHeight
                QzText {
                    id: title
                    objectName: "session-title"
                    width: parent.width - marks.width - (marks.width > 0 ? 8 : 0)
                    text: root.row.title
                    textFormat: Text.PlainText
                    size: 17
                    weight: 600
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    id: marks
                    anchors.right: parent.right
                    anchors.verticalCenter: title.verticalCenter
                    spacing: 6
                    QzIcon {
                        objectName: "session-pinned"
                        visible: root.pinned
                        name: "pin-filled"
                        size: 14; width: 14; height: 14
                        color: root.Qz.tokens.fgSoft
                        Accessible.name: "Pinned"
                    }
                    QzIcon {
                        objectName: "session-muted"
                        visible: root.muted
                        name: "bell-off"
                        size: 14; width: 14; height: 14
                        color: root.Qz.tokens.fgSoft
                        Accessible.name: "Muted"
                    }
                    QzText {
                        objectName: "session-age"
                        visible: root.age.length > 0
                        text: root.age
                        size: 13
                        color: root.Qz.tokens.fgFaint
                    }
                }
            }
            Row {
                objectName: "session-last"
                visible: root.row.preview.length > 0
                width: parent.width
                spacing: 0
                QzText {
                    id: you
                    visible: root.row.previewIsUser
                    text: "You: "
                    size: 15
                    weight: 500
                    color: root.Qz.tokens.fg
                }
                QzText {
                    objectName: "session-preview"
                    width: parent.width - (you.visible ? you.implicitWidth : 0)
                    text: root.row.preview
                    textFormat: Text.PlainText
                    size: 15
                    lineFactor: 1.35
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: root.Qz.tokens.fgSoft
                }
            }
            Row {
                objectName: "session-status"
                width: parent.width
                height: Math.max(statusWord.implicitHeight, crash.implicitHeight, 18)
                spacing: 0
                Row {
                    id: crash
                    visible: root.row.crashLine.length > 0
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter
                    QzDot {
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.Qz.tokens.dangerText
                        filled: true
                    }
                    QzText {
                        objectName: "session-crash"
                        text: root.row.crashLine
                        size: 13
                        color: root.Qz.tokens.dangerText
                    }
                }
                StatusWord {
                    id: statusWord
                    visible: !crash.visible
                    anchors.verticalCenter: parent.verticalCenter
                    status: root.row.status
                    shell: root.row.shell
                }
                QzText {
                    objectName: "session-machine"
                    visible: root.row.machineLabel.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: "  \u00b7  " + root.row.machineLabel
                    textFormat: Text.PlainText
                    size: 13
                    elide: Text.ElideRight
                    color: root.Qz.tokens.fgSoft
                }
                QzText {
                    visible: root.row.hasWorkspace
                    anchors.verticalCenter: parent.verticalCenter
                    text: "  \u00b7  "
                    size: 13
                    color: root.Qz.tokens.fgSoft
                }
                Rectangle {
                    objectName: "session-workspace-swatch"
                    visible: root.row.hasWorkspace
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8
                    color: root.sessions ? root.sessions.workspaceColor(root.row.workspaceColor, root.Qz.tokens.fgFaint) : root.Qz.tokens.fgFaint
                }
                QzText {
                    objectName: "session-workspace"
                    visible: root.row.hasWorkspace
                    anchors.verticalCenter: parent.verticalCenter
                    text: " " + root.row.workspaceName
                    textFormat: Text.PlainText
                    size: 13
                    elide: Text.ElideRight
                    color: root.Qz.tokens.fgSoft
                }
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }

    MouseArea {
        id: area
        objectName: "session-row-area"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onPressed: (mouse) => { if (mouse.button === Qt.LeftButton && root.gesture) root.gesture.press() }
        onReleased: (mouse) => {
            if (mouse.button === Qt.LeftButton && root.gesture && root.gesture.release())
                root.tap()
        }
        onCanceled: if (root.gesture) root.gesture.cancel()
        onClicked: (mouse) => { if (mouse.button === Qt.RightButton) root.openActions() }
    }
}
