import QtQuick
import Quenmar.Kit
import Quenmar.Panes

// The find bar over a pane's scrollback: each edit searches, Enter steps to the next hit,
// Escape closes it.
Rectangle {
    id: root
    required property TerminalSearch search
    signal closed()
    implicitHeight: 40
    color: Qz.tokens.surface

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Qz.tokens.rule
    }
    Row {
        anchors { fill: parent; leftMargin: 10; rightMargin: 8 }
        spacing: 8
        QzInput {
            id: field
            objectName: "term-search-field"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - label.width - 3 * 28 - 3 * parent.spacing
            compact: true
            hint: "Find in scrollback"
            font.family: "JetBrainsMono"
            onTextEdited: root.search.search(text)
            onAccepted: root.search.next()
            Keys.onEscapePressed: (event) => {
                event.accepted = true
                root.closed()
            }
        }
        QzText {
            id: label
            objectName: "term-search-label"
            anchors.verticalCenter: parent.verticalCenter
            text: root.search.label
            mono: true
            size: 12.5
            color: Qz.tokens.fgSoft
        }
        QzIconButton {
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-up"
            tooltip: "Previous match"
            actionable: root.search.hitCount > 0
            opacity: actionable ? 1 : 0.4
            onTapped: if (actionable) root.search.previous()
        }
        QzIconButton {
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-down"
            tooltip: "Next match"
            actionable: root.search.hitCount > 0
            opacity: actionable ? 1 : 0.4
            onTapped: if (actionable) root.search.next()
        }
        QzIconButton {
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            tooltip: "Close find"
            onTapped: root.closed()
        }
    }
    Component.onCompleted: {
        field.text = root.search.query
        field.forceActiveFocus()
        // The terminal may have changed since the last search.
        if (root.search.query.length > 0)
            root.search.search(root.search.query)
    }
}
