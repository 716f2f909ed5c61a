import QtQuick
import Quenmar.Kit
import Quenmar.SignIn

// Sign-in with a recovery code, then the offer to add this computer as a passkey, then any new
// recovery codes.
Item {
    id: root

    required property RecoveryController viewModel
    readonly property bool signedIn: viewModel.signedIn
    readonly property bool withCodes: viewModel.codes.length > 0

    anchors.fill: parent

    SignInColumn {
        headline: "Use a\nrecovery code."
        subline: "Each code works once. Signing in with one lets you add a new passkey."

        // The sign-in form.
        QzField {
            visible: !root.signedIn
            label: "Email"
            fieldKey: "recovery-email"
            mono: true
            keyboardType: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
            inputAction: QzFieldModel.Next
            autofillHints: ["username", "email"]
            autofocus: true
            onTextChanged: root.viewModel.email = text
        }
        QzField {
            visible: !root.signedIn
            label: "Password"
            fieldKey: "recovery-password"
            obscure: true
            inputAction: QzFieldModel.Next
            autofillHints: ["password"]
            onTextChanged: root.viewModel.password = text
        }
        QzField {
            visible: !root.signedIn
            label: "Recovery code"
            hint: "XXXX-XXXX-XXXX"
            fieldKey: "recovery-code"
            mono: true
            keyboardType: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            inputAction: QzFieldModel.Done
            onTextChanged: root.viewModel.code = text
            onSubmitted: root.viewModel.signIn()
        }

        // After sign-in: a heading and its line.
        Column {
            visible: root.signedIn
            width: parent.width
            spacing: 8
            QzText {
                objectName: "recovery-heading"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.withCodes ? "New recovery codes" : "Signed in"
                size: 22
                weight: 700
            }
            QzText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineFactor: 1.45
                size: 15
                color: root.Qz.tokens.fgSoft
                text: root.withCodes ? "Store these somewhere safe. Each code can be used once."
                                     : "Add this computer as a passkey so you can sign in without a recovery code next time."
            }
        }

        QzErrorStrip {
            objectName: "recovery-error"
            visible: !root.withCodes && root.viewModel.error.length > 0
            message: root.viewModel.error
        }
        BusyButton {
            objectName: "recovery-submit"
            visible: !root.signedIn
            text: "Sign in with recovery code"
            busy: root.viewModel.busy
            onPressed: root.viewModel.signIn()
        }
        QzThemedButton {
            objectName: "recovery-back"
            visible: !root.signedIn
            anchors.horizontalCenter: parent.horizontalCenter
            look: QzThemedButton.TextOnly
            label: "Back to sign in"
            onPressed: root.viewModel.back()
        }

        BusyButton {
            objectName: "recovery-passkey"
            visible: root.signedIn && !root.withCodes
            text: "Add this computer as a passkey"
            busy: root.viewModel.busy
            onPressed: root.viewModel.addPasskey()
        }
        QzThemedButton {
            objectName: "recovery-skip"
            visible: root.signedIn && !root.withCodes
            anchors.horizontalCenter: parent.horizontalCenter
            look: QzThemedButton.TextOnly
            label: "Skip"
            onPressed: root.viewModel.finish()
        }

        QzMonoPanel {
            objectName: "recovery-codes"
            visible: root.withCodes
            text: root.viewModel.codesText
            align: Text.AlignHCenter
            selectable: true
        }
        BusyButton {
            objectName: "recovery-done"
            visible: root.withCodes
            text: "Done"
            onPressed: root.viewModel.finish()
        }
    }
}
