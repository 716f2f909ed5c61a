import QtQuick
import Quenmar.Kit
import Quenmar.SignIn

// The start page: the pulsing mark in the middle of the page while the start is decided.
Rectangle {
    id: root

    required property SplashDecider viewModel

    color: Qz.tokens.bg

    QzSplashMark {
        objectName: "splashMark"
        anchors.centerIn: parent
        size: 40
    }
}
