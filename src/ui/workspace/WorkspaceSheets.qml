import QtQuick
import Quenmar.Kit
import Quenmar.Workspace

// Opens the workspace sheets of a machine with the view models made for them in C++. Each
// function answers the sheet's Promise.
QtObject {
    id: sheets

    function showWorkspacesSheet(context, listModel) {
        return QzSheets.showQzSheet(context, { title: "Workspaces", body: Qt.resolvedUrl("WorkspacesBody.qml").toString(),
                                               properties: { viewModel: listModel, launcher: sheets } }).then((r) => {
            if (r === "new")
                return sheets.showCreateWorkspaceSheet(context, listModel.createSheet())
            return undefined
        })
    }

    function showCreateWorkspaceSheet(context, createModel) {
        return QzSheets.showQzSheet(context, { title: "New workspace", body: Qt.resolvedUrl("WorkspaceCreateBody.qml").toString(),
                                               properties: { viewModel: createModel } })
    }

    function showRenameWorkspaceSheet(context, renameModel) {
        return QzSheets.showQzSheet(context, { title: "Rename workspace", body: Qt.resolvedUrl("WorkspaceRenameBody.qml").toString(),
                                               properties: { viewModel: renameModel } })
    }

    // Answers true when this device was unlocked, false otherwise.
    function showUnlockWorkspacesSheet(context, unlockModel) {
        return QzSheets.showQzSheet(context, { title: "Unlock workspaces", body: Qt.resolvedUrl("WorkspaceUnlockBody.qml").toString(),
                                               properties: { viewModel: unlockModel } }).then((r) => r === true)
    }
}
