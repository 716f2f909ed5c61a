import QtQuick
import Quenmar.Kit

// Controls with tooltips side by side, one inside another, one that hides and one that moves.
Item {
    width: 600
    height: 400
    QzIconButton { objectName: "first"; x: 20; y: 20; icon: "more"; tooltip: "First" }
    QzIconButton { objectName: "second"; x: 44; y: 20; icon: "plus"; tooltip: "Second" }
    // Where the first one's tip lies.
    QzButton { objectName: "underTip"; x: 0; y: 44; width: 120; label: "Under"; onPressed: presses += 1; property int presses: 0 }
    QzSegmented {
        objectName: "picker"
        x: 20; y: 120
        tooltip: "Whole"
        segments: [{ value: 1, label: "One", tooltip: "Just one" }, { value: 2, label: "Two" }]
    }
    QzButton { objectName: "hideable"; x: 20; y: 220; label: "Hide me"; tooltip: "Goes" }
    QzButton { objectName: "mover"; x: 200; y: 220; width: 160; label: "Move"; tooltip: "Moves" }
    Item { objectName: "floor"; x: 400; y: 330; width: 50; height: 50 }
}
