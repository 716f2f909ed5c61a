pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Files
import Quenmar.Chat

// The browser of one machine's file exchange: header, crumb trail, the folder's entries, the
// transfers panel and the Upload bar. Every rule is the view model's; names from the machine
// are drawn as plain text.
Item {
    id: root

    required property FilesScreenModel viewModel
    // Set by a page that can be popped; without a close action the header shows Back.
    property var pop: null

    width: parent ? parent.width : 800
    height: parent ? parent.height : 600

    Connections {
        target: root.viewModel
        function onToast(text) { QzSheets.showQzToast(root, text) }
    }

    function openRow(row, origin) {
        const e = root.viewModel.entry(row)
        if (e.dir)
            root.viewModel.cd(e.path)
        else
            root.entrySheet(e, origin)
    }

    function entrySheet(e, origin) {
        QzSheets.showQzSheet(root, { title: e.name, body: String(Qt.resolvedUrl("EntrySheet.qml")),
                                     properties: { actions: e.actions } }).then((id) => {
            if (id === "view")
                root.showPreview(e.path)
            else if (id === "share")
                root.viewModel.share(e.path, origin)
            else if (id === "copyPath")
                root.viewModel.copyPath(e.path)
            else if (id === "rename")
                root.nameSheet("Rename", "Name", "Save", e.realName).then((name) => {
                    if (name)
                        root.viewModel.rename(e.path, name)
                })
            else if (id === "remove")
                QzSheets.showQzConfirmSheet(root, { title: "Delete this?", confirmLabel: "Delete", danger: true,
                                                    message: root.viewModel.deleteMessage(e.name, e.dir) }).then((yes) => {
                    if (yes)
                        root.viewModel.remove(e.path)
                })
        })
    }

    function nameSheet(title, fieldLabel, actionLabel, initial) {
        return QzSheets.showQzSheet(root, { title: title, body: String(Qt.resolvedUrl("NameSheet.qml")),
                                            properties: { fieldLabel: fieldLabel, actionLabel: actionLabel,
                                                          initial: initial, check: root.viewModel } })
    }

    function newFolder() {
        root.nameSheet("New folder", "Folder name", "Create", "").then((name) => {
            if (name)
                root.viewModel.mkdir(name)
        })
    }

    function upload() {
        ChatSheets.showAttachSheet(root).then((source) => {
            if (source !== undefined)
                root.viewModel.upload(source)
        })
    }

    function showPreview(path) {
        const model = root.viewModel.preview(path)
        const page = previewPage.createObject(root, { viewModel: model })
        model.parent = page
    }

    Component {
        id: previewPage
        ImagePreview {
            anchors.fill: parent
            z: 100
        }
    }

    Rectangle { anchors.fill: parent; color: root.Qz.tokens.bg }

    Column {
        id: top
        width: parent.width
        QzHeader {
            objectName: "files-header"
            back: !root.viewModel.closable
            pop: root.pop
            titleItem: Column {
                QzText {
                    text: "Files"
                    size: 20
                    weight: 700
                }
                QzText {
                    objectName: "files-subtitle"
                    visible: root.viewModel.subtitle.length > 0
                    width: parent.width
                    text: root.viewModel.subtitle
                    textFormat: Text.PlainText
                    color: root.Qz.tokens.fgSoft
                    size: 13
                    elide: Text.ElideRight
                }
            }
            actions: [
                QzGlyphButton {
                    objectName: "files-new-folder"
                    visible: root.viewModel.canWrite
                    icon: "folder-plus"
                    tooltip: "New folder"
                    onTapped: root.newFolder()
                },
                QzGlyphButton {
                    objectName: "files-close"
                    visible: root.viewModel.closable
                    icon: "close"
                    tooltip: "Close"
                    onTapped: root.viewModel.close()
                }
            ]
        }
        Crumbs {
            objectName: "files-crumbs"
            visible: root.viewModel.body !== "noExchange"
            width: parent.width
            crumbs: root.viewModel.crumbs
            onOpen: (path) => root.viewModel.cd(path)
        }
    }

    Item {
        id: bodyArea
        anchors.top: top.bottom
        anchors.bottom: transfers.visible ? transfers.top : bar.top
        width: parent.width
        clip: true

        QzEmptyState {
            anchors.fill: parent
            visible: root.viewModel.body === "noExchange"
            title: "No file exchange here."
            sub: "This machine did not open one. Update quenmard on it \u2014 the exchange arrived in 0.12."
        }
        QzEmptyState {
            anchors.fill: parent
            visible: root.viewModel.body === "unreachable"
            title: "Could not reach this machine."
            sub: "The exchange opens when the link is back."
        }
        QzSpinner {
            anchors.centerIn: parent
            visible: root.viewModel.body === "listing"
            size: 22
        }
        QzEmptyState {
            objectName: "files-empty"
            anchors.fill: parent
            visible: root.viewModel.body === "empty"
            title: "Nothing here yet."
            sub: root.viewModel.emptyLine
        }
        ListView {
            id: list
            objectName: "files-list"
            anchors.fill: parent
            visible: root.viewModel.body === "list"
            model: root.viewModel.entries
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: if (contentY < -60) root.viewModel.refresh()
            delegate: EntryRow {
                required property int index
                width: ListView.view.width
                onTapped: (origin) => root.openRow(index, origin)
                onLongPressed: (origin) => root.entrySheet(root.viewModel.entry(index), origin)
            }
        }
    }

    Transfers {
        id: transfers
        objectName: "files-transfers"
        visible: root.viewModel.transfers.count > 0
        anchors.bottom: bar.top
        width: parent.width
        rows: root.viewModel.transfers
        clearable: root.viewModel.clearable
        onClear: root.viewModel.dismiss()
    }

    Item {
        id: bar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 52 + 8 + 12
        QzThemedButton {
            objectName: "files-upload"
            x: Math.max(20, (parent.width - width) / 2)
            y: 8
            width: Math.min(720, parent.width - 40)
            height: 52
            label: "Upload"
            actionable: root.viewModel.canWrite
            look: root.viewModel.canWrite ? QzThemedButton.Filled : QzThemedButton.Outlined
            onPressed: root.upload()
        }
    }
}
