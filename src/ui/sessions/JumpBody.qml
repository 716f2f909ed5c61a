pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Quenmar.Kit
import Quenmar.Sessions

// The "Go to" sheet's body: the query field (arrow keys, auto-repeat included, move the
// selection; Enter opens it), "Nothing by that name." or the rows. Choosing closes the sheet
// first; the model then runs the choice.
Column {
    id: root
    property var sheet
    property JumpSheetModel model
    width: parent ? parent.width : 480
    spacing: 0

    Connections {
        target: root.model
        function onCloseRequested() { if (root.sheet) root.sheet.close(undefined) }
    }

    Item {
        width: root.width
        height: field.height + 16
        QzIcon {
            x: 20
            anchors.verticalCenter: field.verticalCenter
            name: "search"
            size: 18; width: 18; height: 18
            color: root.Qz.tokens.fgSoft
        }
        TextField {
            id: field
            objectName: "jump-field"
            x: 48
            width: root.width - 68
            placeholderText: "Session, machine or workspace"
            placeholderTextColor: root.Qz.tokens.fgFaint
            Accessible.name: "Find a session or a machine"
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            EnterKey.type: Qt.EnterKeyGo
            font.family: "SchibstedGrotesk"
            font.pixelSize: Math.round(16 * root.Qz.textScale)
            color: root.Qz.tokens.fg
            selectByMouse: true
            text: root.model ? root.model.query : ""
            onTextEdited: root.model.query = text
            onAccepted: root.model.submit()
            Component.onCompleted: forceActiveFocus()
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Down) {
                    root.model.down()
                    event.accepted = true
                } else if (event.key === Qt.Key_Up) {
                    root.model.up()
                    event.accepted = true
                }
            }
        }
    }
    QzText {
        objectName: "jump-empty"
        visible: root.model !== null && root.model.rows.count === 0
        x: 20
        width: root.width - 40
        height: visible ? implicitHeight + 24 : 0
        text: "Nothing by that name."
        size: 15
        color: root.Qz.tokens.fgSoft
    }
    Repeater {
        model: root.model ? root.model.rows : null
        Item {
            id: jumpRow
            required property string title
            required property string subtitle
            required property string kind
            required property int status
            required property bool shell
            required property int index
            objectName: "jump-row-" + index
            width: root.width
            height: 56
            Rectangle {
                anchors.fill: parent
                color: root.model.markSelected && jumpRow.index === root.model.selected ? root.Qz.tokens.fill
                       : (rowArea.pressed ? root.Qz.theme.highlight : "transparent")
            }
            Column {
                x: 20
                width: parent.width - 40 - trailing.width - 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                QzText {
                    width: parent.width
                    text: jumpRow.title
                    textFormat: Text.PlainText
                    size: 16
                    weight: 600
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                QzText {
                    width: parent.width
                    text: jumpRow.subtitle
                    textFormat: Text.PlainText
                    size: 13
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: root.Qz.tokens.fgSoft
                }
            }
            Item {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(word.visible ? word.implicitWidth : 0, 18)
                height: 20
                StatusWord {
                    id: word
                    visible: jumpRow.kind === "session"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    status: jumpRow.status
                    shell: jumpRow.shell
                }
                QzIcon {
                    visible: jumpRow.kind === "machine" || jumpRow.kind === "command"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: jumpRow.kind === "machine" ? "desktop" : "arrow-right"
                    size: 18; width: 18; height: 18
                    color: root.Qz.tokens.fgSoft
                }
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.model.openAt(jumpRow.index)
            }
        }
    }
    Item { width: 1; height: 12 }
}
