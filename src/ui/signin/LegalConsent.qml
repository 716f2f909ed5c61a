import QtQuick
import Quenmar.Kit
import Quenmar.SignIn

// The consent line under the create-account form: links to the service's terms and privacy
// policy, which open in the browser.
Text {
    id: root

    required property LoginController viewModel

    width: parent ? parent.width : 320
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    textFormat: Text.StyledText
    font.family: "SchibstedGrotesk"
    font.pixelSize: Math.round(13 * Qz.textScale)
    lineHeight: 1.4
    color: Qz.tokens.fgSoft
    linkColor: Qz.tokens.fg
    text: "By creating an account you agree to the <a href=\"terms\">Terms</a> and the "
          + "<a href=\"privacy\">Privacy&nbsp;Policy</a>."
    onLinkActivated: (link) => link === "terms" ? root.viewModel.openTerms() : root.viewModel.openPrivacy()

    HoverHandler {
        cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
