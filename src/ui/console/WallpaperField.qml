import QtQuick
import Quenmar.Kit
import Quenmar.Console

// A picture scaled to cover the area, centred, under a layer of the tint colour at the dim
// level. The picture is decoded no larger than the screen.
Item {
    id: root
    property string image: ""
    property real dim: 45
    property color tint: Qz.tokens.bg
    clip: true

    Image {
        objectName: "wallpaper-image"
        anchors.fill: parent
        source: root.image
        visible: root.image.length > 0
        fillMode: Image.PreserveAspectCrop
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignVCenter
        smooth: true
        mipmap: false
        asynchronous: true
        cache: true
        sourceSize.width: Screen.width * Screen.devicePixelRatio
        sourceSize.height: Screen.height * Screen.devicePixelRatio
    }
    Rectangle {
        objectName: "wallpaper-dim"
        anchors.fill: parent
        visible: root.image.length > 0
        color: root.tint
        opacity: ConsoleLooks.dimOpacity(root.dim)
    }
}
