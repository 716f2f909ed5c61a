pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit
import Quenmar.Chat

// One cap per agent launch, each as wide as its share; nothing at all without launches.
Item {
    id: root
    property LaunchBarModel model
    readonly property var caps: model ? model.caps : []
    readonly property real total: model ? model.totalShare : 0
    width: parent ? parent.width : 400
    implicitHeight: caps.length > 0 ? 36 : 0
    visible: caps.length > 0

    Row {
        id: row
        anchors.fill: parent
        spacing: 6
        Repeater {
            model: root.caps
            delegate: Rectangle {
                id: cap
                required property var modelData // a LaunchCap
                required property int index
                objectName: "launch-" + modelData.id
                width: (root.width - row.spacing * (root.caps.length - 1)) * modelData.share / root.total
                height: root.height
                radius: 8
                color: tap.pressed ? root.Qz.tokens.ruleStrong : root.Qz.tokens.rule
                Accessible.role: Accessible.Button
                Accessible.name: "Run " + modelData.command
                Row {
                    anchors.centerIn: parent
                    spacing: 5
                    scale: Math.min(1, (cap.width - 10) / Math.max(1, implicitWidth))
                    QzIcon { name: "play"; size: 12; width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter; color: root.Qz.tokens.fg }
                    QzText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: cap.modelData.label
                        textFormat: Text.PlainText
                        mono: true
                        size: 12.5
                    }
                }
                MouseArea { id: tap; anchors.fill: parent; onClicked: root.model.launch(cap.index) }
            }
        }
    }
}
