import QtQuick
import Quenmar.Kit

// The primary button of a sign-in step: while busy it shows a spinner in place of its label and
// takes no presses.
QzThemedButton {
    id: root
    property string text: ""
    property bool busy: false
    width: parent ? parent.width : 320
    look: QzThemedButton.Filled
    label: busy ? "" : text
    actionable: !busy
    Accessible.role: Accessible.Button
    Accessible.name: text

    QzSpinner {
        anchors.centerIn: parent
        size: 18
        visible: root.busy
        color: root.Qz.tokens.onFg
    }
}
