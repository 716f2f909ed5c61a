import QtQuick
import Quenmar.Kit
import Quenmar.SignIn

// The first passkey of the account, then its recovery codes, shown once.
Item {
    id: root

    required property EnrollController viewModel
    readonly property bool withCodes: viewModel.codes.length > 0

    anchors.fill: parent

    SignInColumn {
        headline: root.withCodes ? "Keep these\ncodes." : "Add a passkey."
        subline: root.withCodes
                 ? "Recovery codes are the way back in if you lose the passkey. They are shown once \u2014 write them down now."
                 : "Every account has a passkey as its second step. Your machines and terminals stay closed until this computer has one."

        QzErrorStrip {
            objectName: "enroll-error"
            visible: !root.withCodes && root.viewModel.error.length > 0
            message: root.viewModel.error
        }
        BusyButton {
            objectName: "enroll-passkey"
            visible: !root.withCodes
            text: "Add this computer as a passkey"
            busy: root.viewModel.busy
            onPressed: root.viewModel.enroll()
        }
        QzThemedButton {
            objectName: "enroll-sign-out"
            visible: !root.withCodes
            anchors.horizontalCenter: parent.horizontalCenter
            look: QzThemedButton.TextOnly
            label: "Sign out"
            actionable: !root.viewModel.busy
            onPressed: root.viewModel.signOut()
        }
        QzMonoPanel {
            objectName: "enroll-codes"
            visible: root.withCodes
            text: root.viewModel.codesText
            align: Text.AlignHCenter
            selectable: true
            copyable: true
        }
        BusyButton {
            objectName: "enroll-codes-saved"
            visible: root.withCodes
            text: "I've saved them"
            onPressed: root.viewModel.codesSaved()
        }
    }
}
