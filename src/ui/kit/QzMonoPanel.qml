import QtQuick
import Quenmar.Kit

// A monospace panel on the ink ground, with an optional "Copy" button that reads "Copied" for
// 1500 ms after each copy.
Item {
    id: root
    property string text: ""
    property bool copyable: false
    property int align: Text.AlignLeft
    property int maxLines: -1
    property bool selectable: false
    readonly property bool copied: copyModel.copied
    readonly property int surrounding: Qz.ground
    readonly property int userEdition: Qz.edition
    width: parent ? parent.width : 320
    implicitHeight: column.implicitHeight + 24

    QzCopyModel { id: copyModel }

    QzOn {
        id: ink
        anchors.fill: parent
        ground: Qz.Ink
        fill: true
        radius: 9
        Rectangle {
            objectName: "monoBorder"
            anchors.fill: parent
            radius: 9
            color: "transparent"
            border.width: root.surrounding === Qz.Red ? 0 : 1
            border.color: root.userEdition === Qz.Dark ? ink.Qz.tokens.ruleStrong : ink.Qz.tokens.rule
        }
        Column {
            id: column
            x: 14; y: 12
            width: root.width - 28
            spacing: 12
            // Selectable text, drawn at its fractional size the way QzText draws.
            Item {
                id: selectableBox
                readonly property var render: QzKit.textRender(13.5 * root.Qz.textScale)
                visible: root.selectable && root.maxLines < 0
                width: parent.width
                height: selectableText.height * render.scale
                TextEdit {
                    id: selectableText
                    transformOrigin: Item.TopLeft
                    scale: selectableBox.render.scale
                    width: selectableBox.width / scale
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: root.text
                    wrapMode: Text.Wrap
                    horizontalAlignment: root.align
                    font.family: "JetBrainsMono"
                    font.pixelSize: selectableBox.render.pixelSize
                    font.weight: 500
                    color: ink.Qz.tokens.fg
                    selectionColor: ink.Qz.theme.selection
                    selectedTextColor: ink.Qz.tokens.fg
                }
            }
            QzText {
                objectName: "monoText"
                visible: !selectableBox.visible
                width: parent.width
                text: root.text
                mono: true
                size: 13.5
                weight: 500
                lineFactor: 1.6
                wrapMode: Text.Wrap
                horizontalAlignment: root.align
                maximumLineCount: root.maxLines > 0 ? root.maxLines : 100000
                elide: root.maxLines > 0 ? Text.ElideRight : Text.ElideNone
                color: ink.Qz.tokens.fg
            }
            QzThemedButton {
                objectName: "copyButton"
                visible: root.copyable
                width: Math.max(84, implicitWidth)
                height: Math.max(40, implicitHeight)
                look: QzThemedButton.Filled
                label: root.copied ? "Copied" : "Copy"
                onPressed: copyModel.copy(root.text)
            }
        }
    }
}
