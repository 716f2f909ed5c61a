import QtQuick
import Quenmar.Kit

// Opens the workspace sheets of a machine with the view models made for them in C++. Each
// function answers the sheet's Promise.
QtObject {
    id: sheets

    function showWorkspacesSheet(context, listModel) {
        return QzSheets.showQzSheet(context, { title: "Workspaces", body: String(Qt.resolvedUrl("WorkspacesBody.qml")),
                                               properties: { viewModel: listModel, launcher: sheets } }).then((r) => {
            if (r === "new")
                return sheets.showCreateWorkspaceSheet(context, listModel.createSheet())
            return undefined
        })
    }

    function showCreateWorkspaceSheet(context, createModel) {
        return QzSheets.showQzSheet(context, { title: "New workspace", body: String(Qt.resolvedUrl("WorkspaceCreateBody.qml")),
                                               properties: { viewModel: createModel } })
    }

    function showRenameWorkspaceSheet(context, renameModel) {
        return QzSheets.showQzSheet(context, { title: "Rename workspace", body: String(Qt.resolvedUrl("WorkspaceRenameBody.qml")),
                                               properties: { viewModel: renameModel } })
    }

    // Answers true when this device was unlocked, false otherwise.
    function showUnlockWorkspacesSheet(context, unlockModel) {
        return QzSheets.showQzSheet(context, { title: "Unlock workspaces", body: String(Qt.resolvedUrl("WorkspaceUnlockBody.qml")),
                                               properties: { viewModel: unlockModel } }).then((r) => r === true)
    }
}
