import QtQuick
import QtQuick.Layouts
import Quenmar.Kit
import Quenmar.Console

// The top bar of the machine and pinned pages: back, title, subtitle (or the count of agents
// that need the user), vitals, and the tools at the right end. Red while anyone waits.
QzGroundBar {
    id: root
    property string title: ""
    property bool canGoBack: true
    property int askingCount: 0
    property bool showAsking: false
    // The subtitle, the vitals and the tools are placed by the page.
    property alias subtitle: subtitleHolder.data
    property alias vitals: vitalsHolder.data
    property alias actions: actionsRow.data
    signal back()
    objectName: "place-bar"
    ground: root.askingCount > 0 ? Qz.Red : Qz.Paper
    implicitHeight: 52

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        QzBarGlyph {
            icon: "arrow-left"
            tooltip: "Back"
            actionable: root.canGoBack
            onTapped: root.back()
        }
        QzText {
            text: root.title
            textFormat: Text.PlainText
            size: 15
            weight: 600
            elide: Text.ElideRight
            Layout.maximumWidth: 260
        }
        QzText {
            objectName: "bar-asking"
            visible: root.askingCount > 0 && root.showAsking
            text: ConsoleRules.askingText(root.askingCount)
            size: 13
            elide: Text.ElideRight
        }
        Item {
            id: subtitleHolder
            visible: !(root.askingCount > 0 && root.showAsking)
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
        Item {
            id: vitalsHolder
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }
        Row {
            id: actionsRow
            spacing: 4
            Layout.alignment: Qt.AlignVCenter
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        visible: root.ground === Qz.Paper
        color: Qz.tokens.rule
    }
}
