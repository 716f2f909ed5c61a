import QtQuick
import Quenmar.Kit
import Quenmar.Settings

// "Recovery codes": how many are left, and ten new ones, shown this once.
Column {
    id: root
    required property RecoveryModel viewModel
    // Loads its own data each time it is built.
    Component.onCompleted: if (root.viewModel) root.viewModel.load()
    readonly property bool withCodes: viewModel.newCodes.length > 0
    width: parent ? parent.width : 400

    function regenerate() {
        const vm = root.viewModel
        QzSheets.showQzSheet(root, {
            title: "New recovery codes",
            body: Qt.resolvedUrl("RegenerateSheet.qml").toString(),
            properties: { viewModel: vm.newSheet() }
        }).then((result) => { if (vm) vm.sheetClosed(result) })
    }

    QzSectionHeader { label: "Recovery codes" }
    Item { width: 1; height: 12 }
    QzText {
        objectName: "recovery-line"
        width: parent.width
        text: root.viewModel.line
        size: 15
        lineFactor: 1.4
        wrapMode: Text.Wrap
        color: root.Qz.tokens.fgSoft
    }
    Item { width: 1; height: 4 }
    QzLinkRow {
        objectName: "recovery-generate"
        visible: !root.withCodes
        label: "Generate new codes"
        onTapped: root.regenerate()
    }
    Column {
        width: parent.width
        spacing: 12
        visible: root.withCodes
        QzText {
            width: parent.width
            text: "New codes \u2014 the old ones no longer work. Shown only this once."
            size: 15
            weight: 500
            wrapMode: Text.Wrap
        }
        QzMonoPanel {
            objectName: "recovery-codes"
            text: root.viewModel.newCodesText
            align: Text.AlignHCenter
            selectable: true
            copyable: true
        }
        QzThemedButton {
            objectName: "recovery-codes-done"
            look: QzThemedButton.TextOnly
            label: "Done"
            onPressed: root.viewModel.dismissCodes()
        }
    }
}
