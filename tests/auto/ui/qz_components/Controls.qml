import QtQuick
import Quenmar.Kit

// A page of controls for the interaction tests.
Rectangle {
    id: page
    width: 900
    height: 700
    color: Qz.tokens.bg
    property int otherPresses: 0
    property int primaryPresses: 0
    property var results: []
    property bool extraOk: false

    QzButton { id: primary; objectName: "primary"; x: 40; y: 40; width: 120; label: "Go"; kind: QzButton.Primary
               onPressed: page.primaryPresses++ }
    QzButton { id: disabled; objectName: "disabled"; x: 200; y: 40; width: 120; label: "Off"; kind: QzButton.Primary
               actionable: false }
    QzButton { id: other; objectName: "other"; x: 600; y: 400; width: 120; label: "Other"; onPressed: page.otherPresses++ }
    QzCount { objectName: "count"; x: 40; y: 100; count: 1 }
    QzTabs { objectName: "tabsOut"; x: 40; y: 140; width: 300; tabs: ["A", "B"]; selected: 5 }
    QzTabs { objectName: "tabsIn"; x: 40; y: 200; width: 300; tabs: ["A", "B"]; selected: 1 }
    QzOn {
        x: 400; y: 40; width: 400; height: 60
        ground: Qz.Red
        fill: true
        QzHeader { objectName: "redHeader"; width: 400; title: "Waiting"; rule: true }
    }
    QzHeader { objectName: "paperHeader"; x: 400; y: 120; width: 400; title: "Page"; rule: true }

    QzPopover {
        id: popRight
        objectName: "popRight"
        x: 500; y: 250; width: 100; height: 30
        panelWidth: 200
        align: QzPopoverState.Right
        QzButton { width: 100; label: "Menu"; onPressed: popRight.toggle() }
        menu: Component { QzMenuItem { label: "Rename"; onTapped: popRight.close() } }
    }
    QzPopover {
        id: popLeftAbove
        objectName: "popLeftAbove"
        x: 100; y: 500; width: 100; height: 30
        panelWidth: 240
        align: QzPopoverState.Left
        above: true
        QzButton { width: 100; label: "Up"; onPressed: popLeftAbove.toggle() }
        menu: Component { QzMenuItem { label: "Rename" } }
    }

    // Has the keyboard before a sheet opens.
    QzInput { objectName: "beforeSheet"; x: 10; y: 640; width: 120 }

    Component {
        id: extraInput
        QzInput { objectName: "extraInput"; hint: "type the name"; onEdited: (t) => page.extraOk = t.length > 0 }
    }

    function confirm(label, title) {
        QzSheets.showQzConfirm(page, { message: "Really?", confirmLabel: label, title: title })
            .then((v) => { page.results = page.results.concat([v]) })
    }
    function confirmWithInput() {
        page.extraOk = false
        QzSheets.showQzConfirm(page, { message: "Type it", confirmLabel: "Rename", title: "Rename",
                                       extra: extraInput, canConfirm: () => page.extraOk })
            .then((v) => { page.results = page.results.concat([v]) })
    }
    function confirmSheet() {
        QzSheets.showQzConfirmSheet(page, { title: "Stop session", message: "It ends.", confirmLabel: "Stop" })
            .then((v) => { page.results = page.results.concat([v]) })
    }
    function toast(text) { QzSheets.showQzToast(page, text) }
}
