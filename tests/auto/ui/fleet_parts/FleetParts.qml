import QtQuick
import Quenmar.Kit

// The fleet parts in both editions on the paper and ink grounds: the five status words, the
// dots, a breathing word, list heads, the stale banner and the unlock row.
Item {
    id: gallery
    required property QzStaleBannerModel bannerModel
    required property WorkspacesUnlockRowModel rowModel
    required property real staleAt
    width: 2 * 460
    height: 2 * 600

    Repeater {
        model: 4
        delegate: QzEdition {
            id: cell
            required property int index
            objectName: "cell" + index
            edition: index < 2 ? Qz.Light : Qz.Dark
            x: (index % 2) * 460
            y: Math.floor(index / 2) * 600
            width: 460
            height: 600
            QzOn {
                width: 460
                height: 600
                ground: cell.index % 2 === 0 ? Qz.Paper : Qz.Ink
                fill: true
                Column {
                    x: 16
                    width: 428
                    spacing: 10
                    QzListHead {
                        objectName: "longHead"
                        width: parent.width
                        title: "Sessions waiting on machines that nobody has looked at for a while"
                        count: 128
                    }
                    Row {
                        objectName: "words"
                        spacing: 14
                        StatusWord { objectName: "word0"; anchors.verticalCenter: parent.verticalCenter; status: QzStatus.Waiting }
                        StatusWord { objectName: "word1"; anchors.verticalCenter: parent.verticalCenter; status: QzStatus.Running; shell: true }
                        StatusWord { objectName: "word2"; anchors.verticalCenter: parent.verticalCenter; status: QzStatus.Running }
                        StatusWord { objectName: "word3"; anchors.verticalCenter: parent.verticalCenter; status: QzStatus.Done }
                        StatusWord { objectName: "word4"; anchors.verticalCenter: parent.verticalCenter; status: QzStatus.Crashed }
                    }
                    Row {
                        spacing: 14
                        QzDot { objectName: "dotFilled"; anchors.verticalCenter: parent.verticalCenter; color: Qz.tokens.ok; filled: true }
                        QzDot { objectName: "dotRing"; anchors.verticalCenter: parent.verticalCenter; color: Qz.tokens.fgSoft; filled: false }
                        QzDot { anchors.verticalCenter: parent.verticalCenter; color: Qz.tokens.dangerText; filled: true }
                        QzDot { anchors.verticalCenter: parent.verticalCenter; color: Qz.tokens.idle; filled: false }
                        QzBreathe {
                            objectName: "breathe"
                            anchors.verticalCenter: parent.verticalCenter
                            StatusWord { status: QzStatus.Running }
                        }
                    }
                    QzListHead {
                        objectName: "shortHead"
                        width: parent.width
                        title: "Pinned"
                        count: 3
                        action: QzThemedButton { look: QzThemedButton.TextOnly; label: "Clear" }
                    }
                    QzStaleBanner {
                        objectName: "staleNever"
                        width: parent.width
                        viewModel: gallery.bannerModel
                        at: 0
                    }
                    QzStaleBanner {
                        objectName: "staleAged"
                        width: parent.width
                        viewModel: gallery.bannerModel
                        at: gallery.staleAt
                    }
                    WorkspacesUnlockRow {
                        objectName: "unlockRow"
                        width: parent.width
                        viewModel: gallery.rowModel
                    }
                    WorkspacesUnlockRow {
                        objectName: "unlockRowMessage"
                        width: parent.width
                        viewModel: gallery.rowModel
                        message: "Some workspaces were encrypted with a different key."
                    }
                }
            }
        }
    }
}
