pragma Singleton
import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// Opening the session sheets. Each keeps what it needs from the moment it opens (the sheet's
// model and the window's layer), so what runs after a sheet has closed never reaches back into
// the view that opened it, which may be gone by then.
QtObject {
    id: sheets

    function _layer(context) {
        const w = context ? context.Window.window : null
        return w ? w.contentItem : null
    }

    // The actions of a row, with the marks read now.
    function showSessionActions(context, sessions, row) {
        return showSessionActionsSheet(context, sessions.actions(row, context))
    }

    // The actions sheet of a SessionActionsSheetModel; the promise settles when it has closed and
    // its follow-up sheet (rename, move, stop confirmation), if any, has been answered.
    function showSessionActionsSheet(context, model) {
        const layer = _layer(context)
        if (!layer || !model)
            return Promise.resolve(undefined)
        return QzSheets.showQzSheet(layer, {
            title: model.title,
            body: String(Qt.resolvedUrl("SessionActionsBody.qml")),
            properties: { model: model }
        }).then((key) => {
            if (typeof key !== "string")
                return undefined
            const next = model.choose(key)
            if (next === "rename")
                return _rename(layer, model)
            if (next === "stop")
                return _stop(layer, model)
            if (next === "move")
                return _move(layer, model)
            return undefined
        })
    }

    function _rename(layer, model) {
        return QzSheets.showQzSheet(layer, {
            title: "Rename session",
            body: String(Qt.resolvedUrl("RenameSessionBody.qml")),
            properties: { initial: model.title }
        }).then((typed) => {
            if (typeof typed === "string")
                model.rename(typed)
        })
    }

    function _stop(layer, model) {
        return QzSheets.showQzConfirmSheet(layer, {
            title: "Stop this session?",
            message: model.title + " will be terminated on the machine.",
            confirmLabel: "Stop",
            danger: true
        }).then((confirmed) => {
            if (confirmed)
                model.stop()
        })
    }

    function _move(layer, model) {
        return QzSheets.showQzSheet(layer, {
            title: "Move to workspace",
            body: String(Qt.resolvedUrl("MoveSessionBody.qml")),
            properties: { model: model }
        }).then((choice) => {
            if (choice && typeof choice.id === "string")
                model.move(choice.id)
        })
    }

    // The "Go to" sheet over a JumpSheetModel.
    function showJumpSheet(context, model) {
        const layer = _layer(context)
        if (!layer || !model)
            return Promise.resolve(undefined)
        return QzSheets.showQzSheet(layer, {
            title: "Go to",
            body: String(Qt.resolvedUrl("JumpBody.qml")),
            properties: { model: model }
        })
    }

    // The "New session" sheet over a NewSessionSheetModel.
    function showNewSessionSheet(context, model) {
        const layer = _layer(context)
        if (!layer || !model)
            return Promise.resolve(undefined)
        return QzSheets.showQzSheet(layer, {
            title: "New session",
            body: String(Qt.resolvedUrl("NewSessionSheet.qml")),
            properties: { model: model }
        })
    }
}
