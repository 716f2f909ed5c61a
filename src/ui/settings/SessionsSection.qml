pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Active sessions": every signed-in session with its device, place and age; "Revoke" for each
// but this one, and "Sign out other sessions" once confirmed.
Column {
    id: root
    required property SessionsModel viewModel
    // Loads its own data each time it is built.
    Component.onCompleted: if (root.viewModel) root.viewModel.load()
    width: parent ? parent.width : 400

    function revokeOthers() {
        const vm = root.viewModel
        QzSheets.showQzConfirmSheet(root, {
            title: "Sign out other sessions",
            message: "Every other signed-in device is signed out. This one stays put.",
            confirmLabel: "Sign them out"
        }).then((confirmed) => { if (confirmed && vm) vm.revokeOthers() })
    }

    Connections {
        target: root.viewModel
        function onToast(message) { QzSheets.showQzToast(root, message) }
    }

    QzSectionHeader { label: "Active sessions" }
    Item { width: 1; height: 8 }
    Item {
        width: parent.width
        height: 48
        visible: root.viewModel.view === SessionsModel.Loading
        QzSpinner { anchors.centerIn: parent; size: 18 }
    }
    QzErrorStrip {
        objectName: "sessions-error"
        visible: root.viewModel.view === SessionsModel.Failed
        message: root.viewModel.loadError
        retryable: true
        onRetry: root.viewModel.load()
    }
    Column {
        width: parent.width
        visible: root.viewModel.view === SessionsModel.List
        Repeater {
            model: root.viewModel.view === SessionsModel.List ? root.viewModel.rows : []
            delegate: Item {
                id: sessionRow
                required property string key // the session's id
                required property string device
                required property bool current
                required property string detail
                objectName: "session-row"
                width: root.width
                height: lines.implicitHeight + 24
                Column {
                    id: lines
                    anchors.left: parent.left
                    anchors.right: revoke.visible ? revoke.left : parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Row {
                        width: parent.width
                        spacing: 8
                        QzText {
                            objectName: "session-device"
                            width: Math.min(implicitWidth, parent.width - (thisDevice.visible ? thisDevice.width + 8 : 0))
                            text: sessionRow.device
                            textFormat: Text.PlainText
                            size: 15
                            weight: 500
                            elide: Text.ElideRight
                        }
                        Row {
                            id: thisDevice
                            objectName: "session-this-device"
                            visible: sessionRow.current
                            spacing: 6
                            anchors.verticalCenter: parent.verticalCenter
                            QzDot { anchors.verticalCenter: parent.verticalCenter; color: root.Qz.tokens.ok; filled: true }
                            QzText { text: "this device"; size: 13; color: root.Qz.tokens.ok }
                        }
                    }
                    QzText {
                        objectName: "session-detail"
                        width: parent.width
                        text: sessionRow.detail
                        textFormat: Text.PlainText
                        size: 13
                        color: root.Qz.tokens.fgSoft
                        elide: Text.ElideRight
                    }
                }
                QzThemedButton {
                    id: revoke
                    objectName: "session-revoke"
                    visible: !sessionRow.current
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    look: QzThemedButton.TextOnly
                    label: "Revoke"
                    textColor: root.Qz.tokens.dangerText
                    onPressed: root.viewModel.revoke(sessionRow.key)
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.Qz.tokens.rule }
            }
        }
        QzLinkRow {
            objectName: "sessions-revoke-others"
            label: "Sign out other sessions"
            actionable: root.viewModel.canRevokeOthers
            onTapped: root.revokeOthers()
        }
        QzText {
            objectName: "sessions-none"
            visible: root.viewModel.empty
            text: "No other sessions."
            size: 15
            lineFactor: 2.2
            color: root.Qz.tokens.fgSoft
        }
    }
}
