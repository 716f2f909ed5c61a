#pragma once

// Who owns the keyboard while an overlay is open. A sheet, dialog, popover or menu that is open
// owns it: nothing typed while it stands reaches a terminal behind it, even when the keyboard
// focus was left on that terminal.
//
// An overlay is an item of the window's top layer (the content item, or Qt Quick Controls'
// popup layer) that is shown and either says so through the property "qzOverlay" (true while
// open: the kit's sheet host and popover panel) or is a Qt Quick Controls popup that takes the
// focus or is modal (a menu, a dialog; never a tooltip).

class QQuickItem;

namespace quenmar::ui {

// Whether an open overlay that does not contain `target` stands in `target`'s window, so that
// keys meant for `target` must go nowhere.
bool overlayOwnsKeyboard(const QQuickItem *target);

// The same over a given top layer (what the window's content item holds), for a target that may
// have no window.
bool overlayOwnsKeyboard(const QQuickItem *layer, const QQuickItem *target);

} // namespace quenmar::ui
