import QtQuick
import Quenmar.Kit
import Quenmar.SignIn

// Sign-in with e-mail and password (and this computer's passkey when the account has one), or,
// in create mode, a new account.
Item {
    id: root

    required property LoginController viewModel
    readonly property bool create: viewModel.createMode

    anchors.fill: parent

    SignInColumn {
        headline: root.create ? "Create your\naccount." : "Sign in."
        subline: root.create ? "An account, a passkey, then your machines."
                             : "Your agents and your machines, in one window."

        QzField {
            id: emailField
            label: "Email"
            fieldKey: "login-email"
            keyboardType: Qt.ImhEmailCharactersOnly
            inputAction: QzFieldModel.Next
            autofillHints: ["username", "email"]
            autofocus: true
            onTextChanged: root.viewModel.email = text
            Binding {
                target: root.viewModel
                property: "emailFocused"
                value: emailField.input.activeFocus
            }
        }
        QzField {
            label: "Password"
            fieldKey: "login-password"
            obscure: true
            inputAction: QzFieldModel.Done
            autofillHints: [root.create ? "newPassword" : "password"]
            onTextChanged: root.viewModel.password = text
            onSubmitted: root.viewModel.submit()
        }
        QzErrorStrip {
            objectName: "login-error"
            visible: root.viewModel.error.length > 0
            message: root.viewModel.error
        }
        BusyButton {
            objectName: "login-submit"
            text: root.create ? "Create account" : "Sign in"
            busy: root.viewModel.busy
            onPressed: root.viewModel.submit()
        }
        Column {
            width: parent.width
            spacing: 4
            QzThemedButton {
                objectName: "login-mode-toggle"
                anchors.horizontalCenter: parent.horizontalCenter
                look: QzThemedButton.TextOnly
                label: root.create ? "I already have an account" : "Create an account"
                actionable: !root.viewModel.busy
                onPressed: root.viewModel.toggleMode()
            }
            QzThemedButton {
                objectName: "login-recovery"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !root.create
                look: QzThemedButton.TextOnly
                label: "Use a recovery code"
                onPressed: root.viewModel.useRecoveryCode()
            }
        }
        LegalConsent {
            objectName: "login-consent"
            visible: root.create
            viewModel: root.viewModel
        }
    }
}
