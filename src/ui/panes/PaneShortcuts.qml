pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Panes

// The pane operations bound once for the window; each acts on the pane with the keyboard focus.
Item {
    id: root
    required property PaneRegistry registry
    readonly property PaneTables tables: PaneTables {}
    Repeater {
        model: root.tables.operations
        delegate: Item {
            id: op
            required property var modelData
            Shortcut {
                sequences: op.modelData.sequences
                context: Qt.WindowShortcut
                onActivated: root.registry.run(op.modelData.id)
            }
        }
    }
}
