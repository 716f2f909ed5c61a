pragma ComponentBehavior: Bound

import QtQuick
import Quenmar.Kit

// Lightly formatted agent text: paragraphs and headings with bold and code runs, and fenced
// code blocks on the ink ground.
Column {
    id: root
    property string text: ""
    property real size: Qz.theme.body.size
    property color color: Qz.tokens.fg
    readonly property var paragraphStyle: Qz.theme.bodyMedium
    readonly property int userEdition: Qz.edition
    spacing: 10
    width: parent ? parent.width : 400

    Repeater {
        model: blocks.blocks
        // One block; each inner repeater makes its view only for its kind of block (a loaded
        // component would do, but Qt 6.4's Loader refuses the components of a bound file).
        delegate: Item {
            id: block
            required property bool code
            required property bool heading
            required property string text
            width: root.width
            height: childrenRect.height

            Repeater {
                model: block.code ? 0 : 1
                delegate: QzText {
                    id: paragraph
                    width: root.width
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    size: root.size
                    naturalLines: true
                    weight: block.heading ? 700 : 400
                    color: root.color
                    text: QzKit.mdRichText(block.text, root.paragraphStyle, root.Qz.tokens,
                                           block.heading, root.Qz.textScale / paragraph.render.scale)
                }
            }

            Repeater {
                model: block.code ? 1 : 0
                delegate: Item {
                    width: root.width
                    height: codeText.height + 24
                    QzOn {
                        id: ink
                        anchors.fill: parent
                        ground: Qz.Ink
                        fill: true
                        radius: 9
                        Flickable {
                            x: 14; y: 12
                            width: parent.width - 28
                            height: codeText.height
                            contentWidth: codeText.width
                            flickableDirection: Flickable.HorizontalFlick
                            clip: true
                            QzText {
                                id: codeText
                                text: block.text
                                mono: true
                                size: 13.5
                                weight: 500
                                lineFactor: 1.45
                                color: ink.Qz.tokens.fg
                            }
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 9
                            color: "transparent"
                            border.width: 1
                            border.color: root.userEdition === Qz.Dark ? ink.Qz.tokens.ruleStrong : ink.Qz.tokens.rule
                        }
                    }
                }
            }
        }
    }

    // After the repeater, so that it goes after the blocks' views when the text is taken down.
    MdLiteModel {
        id: blocks
        text: root.text
    }
}
