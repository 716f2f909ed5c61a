pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Workspace

// A new workspace: name, colour and, for the account's first one, the account password. A
// spinner stands until the sync status is known.
Item {
    id: root
    property var sheet
    property WorkspaceCreateModel viewModel
    width: parent ? parent.width : 400
    implicitHeight: column.implicitHeight + 20

    Connections {
        target: root.viewModel
        function onCloseRequested() { root.sheet.close(true) }
    }

    Column {
        id: column
        x: 20
        width: parent.width - 40
        spacing: 14

        QzSpinner {
            objectName: "create-loading"
            visible: root.viewModel && root.viewModel.phase === "loading"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 22
        }
        Column {
            visible: root.viewModel && root.viewModel.phase === "failed"
            width: parent.width
            spacing: 12
            QzErrorStrip { width: parent.width; message: "Couldn\u2019t reach your workspaces \u2014 try again." }
            QzThemedButton { label: "Try again"; onPressed: root.viewModel.retryStatus() }
        }
        Column {
            visible: root.viewModel && root.viewModel.phase === "form"
            width: parent.width
            spacing: 14
            QzText {
                visible: root.viewModel && root.viewModel.needsSetup
                width: parent.width
                wrapMode: Text.Wrap
                color: root.Qz.tokens.fgSoft
                size: 15
                text: "Workspace names and assignments are encrypted before sync."
            }
            QzField {
                objectName: "create-name"
                width: parent.width
                label: "Name"
                hint: "Personal"
                autofocus: true
                onTextChanged: if (root.viewModel) root.viewModel.name = text
            }
            QzFieldName { text: "Colour" }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: QzWorkspaceColor.presets()
                    delegate: Rectangle {
                        id: swatch
                        required property string modelData
                        readonly property bool chosen: root.viewModel && root.viewModel.color === swatch.modelData
                        width: 30; height: 30; radius: 15
                        color: "transparent"
                        border.width: chosen ? 2 : 0
                        border.color: root.Qz.tokens.fg
                        Rectangle {
                            anchors.centerIn: parent
                            width: 22; height: 22; radius: 11
                            color: QzWorkspaceColor.of(swatch.modelData, root.Qz.tokens.fgFaint)
                        }
                        MouseArea { anchors.fill: parent; onClicked: root.viewModel.color = swatch.modelData }
                    }
                }
            }
            QzField {
                objectName: "create-password"
                visible: root.viewModel && root.viewModel.needsSetup
                width: parent.width
                label: "Account password"
                obscure: true
                onTextChanged: if (root.viewModel) root.viewModel.password = text
            }
            QzThemedButton {
                objectName: "create-save"
                width: parent.width
                label: root.viewModel && root.viewModel.busy ? "" : "Create workspace"
                actionable: root.viewModel && !root.viewModel.busy
                onPressed: root.viewModel.save()
                QzSpinner { anchors.centerIn: parent; size: 16; visible: root.viewModel && root.viewModel.busy }
            }
            QzErrorStrip {
                objectName: "create-error"
                visible: root.viewModel && root.viewModel.error.length > 0
                width: parent.width
                message: root.viewModel ? root.viewModel.error : ""
            }
        }
    }
}
