pragma Singleton
import QtQuick
import Quenmar.Kit

// The only ways to open a sheet, ask for a confirmation and show a four-second message.
// Arguments are named: showQzSheet(context, { title, body, closable, properties }), where
// `body` is a Component or the URL of the body's QML file,
// showQzConfirmSheet(context, { title, message, confirmLabel }),
// showQzConfirm(context, { message, confirmLabel, title, canConfirm, extra, danger }),
// showQzToast(context, message). The sheets answer a Promise of the value they closed with.
//
// The views it shows are loaded by file name rather than named as types: every file of the
// module depends on the module's singletons, so a singleton that named them would depend on
// files that depend on it.
QtObject {
    id: sheets

    // Owned by this object: a loader that shows a component without an owner adopts it and
    // deletes it with itself.
    readonly property Component hostComponent: Qt.createComponent(Qt.resolvedUrl("QzSheetHost.qml"),
                                                                   Component.PreferSynchronous, sheets)
    readonly property Component confirmComponent: Qt.createComponent(Qt.resolvedUrl("QzConfirmBody.qml"),
                                                                      Component.PreferSynchronous, sheets)

    function _layer(context) {
        const w = context ? context.Window.window : null
        return w ? w.contentItem : null
    }

    function _open(context, args) {
        const layer = _layer(context)
        if (!layer)
            return null
        const scope = context.Qz
        const byUrl = typeof args.body === "string"
        const host = hostComponent.createObject(layer, {
            title: args.title || "",
            closable: args.closable === undefined ? true : !!args.closable,
            body: byUrl ? null : (args.body || null),
            bodyProperties: args.properties || {},
            dense: scope.dense,
            edition: scope.edition
        })
        // A body given by URL is made in this object's context, which lives as long as the
        // application: the sheet keeps working when the view that opened it goes away (a body
        // made from that view's own Component ends with the view).
        if (host && byUrl)
            host.body = Qt.createComponent(args.body, Component.PreferSynchronous, host)
        return host
    }

    function showQzSheet(context, args) {
        const host = _open(context, args)
        if (!host)
            return Promise.resolve(undefined)
        return new Promise((resolve) => host.finished.connect(resolve))
    }

    // Closes the sheet around an item of its body with a value.
    function closeSheet(item, value) {
        for (let p = item; p; p = p.parent) {
            if (p.objectName === "qz-sheet-host") {
                p.close(value)
                return true
            }
        }
        return false
    }

    function _confirm(context, args, messageSize) {
        const host = _open(context, {
            title: args.title, closable: false, body: confirmComponent,
            properties: {
                message: args.message || "", confirmLabel: args.confirmLabel || "OK",
                danger: !!args.danger, canConfirm: args.canConfirm || null,
                extra: args.extra || null, messageSize: messageSize
            }
        })
        if (!host)
            return Promise.resolve(false)
        return new Promise((resolve) => host.finished.connect((v) => resolve(v === true)))
    }

    function showQzConfirmSheet(context, args) {
        return _confirm(context, { title: args.title, message: args.message, confirmLabel: args.confirmLabel,
                                   danger: args.danger }, 16)
    }

    function showQzConfirm(context, args) {
        return _confirm(context, args, 15)
    }

    function showQzToast(context, message) {
        QzKit.showToast(context, message)
    }
}
