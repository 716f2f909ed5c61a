pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Sessions

// The update sheet: what runs and what is out, the command to run on the machine, the warning,
// and "Copy the command". After copying, a sheet still shown closes with the toast "Command
// copied"; one already closed stays closed and shows nothing.
Column {
    id: root
    property var sheet
    property VitalsStripModel model
    property var sheetText: ({})
    width: parent ? parent.width : 400
    padding: 20
    spacing: 14
    QzText {
        width: root.width - 40
        text: root.sheetText.sentence || ""
        textFormat: Text.PlainText
        size: 16
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fg
    }
    QzMonoPanel {
        width: root.width - 40
        text: root.sheetText.command || ""
        copyable: true
        selectable: true
        align: Text.AlignLeft
    }
    QzText {
        width: root.width - 40
        text: "Updating restarts the daemon, which ends every session running on that machine \u2014 pick a quiet moment."
        size: 14
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fgSoft
    }
    QzThemedButton {
        objectName: "vitals-copy-command"
        label: "Copy the command"
        look: QzThemedButton.Outlined
        onPressed: {
            const host = root.sheet
            root.model.copyCommand()
            if (host && !host.done) {
                const layer = host.parent
                host.close(undefined)
                QzSheets.showQzToast(layer, "Command copied")
            }
        }
    }
}
