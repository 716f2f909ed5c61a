import QtQuick
import Quenmar.Kit
import Quenmar.Console

// A session's name with inline renaming. Only Enter (commit) and Escape (cancel) end editing;
// what a commit sends is the controller's rule (trimmed, nothing when empty).
Item {
    id: root
    property string displayName: ""
    // The name as stored (empty without one of its own): the field starts from it.
    property string storedName: ""
    property bool editing: false
    signal renamed(string name)
    // From the name's natural width (not its drawn one, which follows the width given here).
    implicitWidth: editing ? 140 : label.implicitWidth + shown.spacing + 24
    implicitHeight: 26

    function commit(text) {
        const name = ConsoleRules.renamedTo(text)
        root.editing = false
        if (name.length > 0)
            root.renamed(name)
    }

    Row {
        id: shown
        visible: !root.editing
        spacing: 4
        anchors.verticalCenter: parent.verticalCenter
        QzText {
            id: label
            objectName: "session-label"
            text: root.displayName
            textFormat: Text.PlainText
            size: 13
            weight: 600
            elide: Text.ElideRight
            width: Math.min(implicitWidth, Math.max(40, root.width - 28))
            anchors.verticalCenter: parent.verticalCenter
        }
        QzIconButton {
            objectName: "rename"
            icon: "pencil"
            size: 12
            tooltip: "Rename"
            anchors.verticalCenter: parent.verticalCenter
            onTapped: root.editing = true
        }
    }
    Loader {
        active: root.editing
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: QzInput {
            objectName: "rename-field"
            accessibleName: "Session name"
            compact: true
            fixedWidth: 140
            autofocus: true
            Component.onCompleted: text = root.storedName // qmllint disable unqualified
            onSubmitted: t => root.commit(t)
            Keys.onEscapePressed: event => {
                if (event.modifiers === Qt.NoModifier)
                    root.editing = false
            }
        }
    }
}
