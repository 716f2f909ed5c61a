pragma Singleton
import QtQuick
import Quenmar.Kit

// The attach sheet: showAttachSheet(context) answers a Promise of the chosen source (the
// position in AttachSource: 0 clipboard, 1 gallery, 2 camera, 3 file), or undefined when the
// sheet was dismissed. showAskReplySheet(context, block, title) answers a Promise of the typed
// reply to a waiting agent's question (an AskBlockModel), or undefined when dismissed.
QtObject {
    function showAttachSheet(context) {
        return QzSheets.showQzSheet(context, { title: "Attach", body: Qt.resolvedUrl("AttachSheet.qml") + "" })
            .then((v) => (typeof v === "number" ? v : undefined))
    }
    function showAskReplySheet(context, block, title) {
        return QzSheets.showQzSheet(context, { title: title, body: Qt.resolvedUrl("AskReplySheet.qml") + "",
                                               properties: { block: block } })
            .then((v) => (typeof v === "string" ? v : undefined))
    }
}
