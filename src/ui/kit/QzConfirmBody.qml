import QtQuick
import Quenmar.Kit

// The body of a confirmation: the message, an optional extra view, and "Cancel" beside the
// confirm button. The confirm button is enabled while `canConfirm` allows (asked again on
// every edit of an input inside), and takes the keyboard focus when the body shows unless the
// confirmation is destructive.
QzDialogBody {
    id: root
    property var sheet
    property string message: ""
    property string confirmLabel: "OK"
    property bool danger: false
    property var canConfirm: null
    property Component extra
    property real messageSize: 15
    readonly property alias model: confirmModel
    readonly property Item confirmButton: confirmButton
    readonly property Item extraItem: extraLoader.item as Item
    implicitHeight: column.implicitHeight + 20
    width: parent ? parent.width : 400

    function evaluate() {
        // canConfirm is the caller's function or null, checked before the call; Qt 6.4's qmllint
        // cannot see the check and warns about calling a var property.
        // qmllint disable type
        confirmModel.canConfirm = (typeof root.canConfirm === "function") ? !!root.canConfirm() : true
        // qmllint enable type
    }
    onDialogChanged: evaluate()
    onCanConfirmChanged: evaluate()
    // The sheet sets the body's properties right after creating it, so the focus is decided
    // once they are in place.
    function takeFocus() {
        evaluate()
        if (confirmModel.focusConfirm && confirmModel.canConfirm)
            confirmButton.forceActiveFocus()
    }
    // Qt 6.4's qmllint takes Qt.callLater for a property that may not be a method.
    Component.onCompleted: Qt.callLater(takeFocus) // qmllint disable type

    QzConfirmModel {
        id: confirmModel
        confirmLabel: root.confirmLabel
        danger: root.danger
    }

    Column {
        id: column
        x: 20
        width: root.width - 40
        QzText {
            objectName: "confirmMessage"
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            size: root.messageSize
            lineFactor: 1.45
            wrapMode: Text.Wrap
            color: root.Qz.tokens.fgSoft
        }
        Item { width: 1; height: root.extra ? 12 : 0 }
        Loader {
            id: extraLoader
            width: parent.width
            active: !!root.extra
            sourceComponent: root.extra
        }
        Item { width: 1; height: 20 }
        Row {
            width: parent.width
            spacing: 12
            QzThemedButton {
                objectName: "confirmCancel"
                width: (parent.width - 12) / 2
                look: QzThemedButton.Outlined
                label: "Cancel"
                onPressed: if (root.sheet) root.sheet.close(false)
            }
            QzThemedButton {
                id: confirmButton
                objectName: "confirmOk"
                width: (parent.width - 12) / 2
                look: QzThemedButton.Filled
                label: root.confirmLabel
                actionable: confirmModel.canConfirm
                onPressed: if (root.sheet) root.sheet.close(true)
            }
        }
    }
}
