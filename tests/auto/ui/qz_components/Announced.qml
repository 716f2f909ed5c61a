import QtQuick
import Quenmar.Kit

// Controls that assistive technology can and cannot name: each "bad-" item must be listed by
// the walk, nothing else.
Item {
    width: 600
    height: 300

    Row {
        spacing: 8
        QzButton { objectName: "good-button"; label: "Save" }
        QzIconButton { objectName: "good-icon"; icon: "more"; tooltip: "More" }
        QzIconButton { objectName: "bad-icon"; icon: "more" }
        QzToggle { objectName: "good-toggle"; label: "Alerts" }
        QzToggle { objectName: "bad-toggle" }
        QzInput { objectName: "good-input"; hint: "Find"; fixedWidth: 80 }
        QzInput { objectName: "bad-input"; fixedWidth: 80 }
        QzSegmented {
            objectName: "segments"
            segments: [{ value: 1, label: "One" }, { value: 2, icon: "plus", tooltip: "Two" }]
        }
        Item {
            objectName: "bad-area-owner"
            width: 40; height: 20
            QzHover { objectName: "bad-area"; anchors.fill: parent; tappable: true }
        }
        Item {
            objectName: "good-area-owner"
            width: 40; height: 20
            Accessible.role: Accessible.Button
            Accessible.name: "Open"
            QzHover { anchors.fill: parent; tappable: true }
        }
        Item {
            objectName: "guard-owner"
            width: 40; height: 20
            MouseArea { anchors.fill: parent; Accessible.ignored: true }
        }
        Item {
            objectName: "bad-press-owner"
            width: 40; height: 20
            MouseArea { objectName: "bad-press"; anchors.fill: parent }
        }
        Item {
            objectName: "hidden-owner"
            visible: false
            width: 40; height: 20
            QzHover { anchors.fill: parent; tappable: true }
        }
    }
}
