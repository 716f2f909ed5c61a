#pragma once

// Who owns the keyboard while an overlay is open. A sheet, dialog, popover or menu that is open
// owns it: nothing typed while it stands reaches a terminal behind it, even when the keyboard
// focus was left on that terminal.
//
// An overlay is an item of the window's top layer (the content item, or Qt Quick Controls'
// popup layer) that is shown and either says so through the attached KeyboardOverlay (open
// while it stands: the kit's sheet host and popover panel) or is a Qt Quick Controls popup that
// takes the focus or is modal (a menu, a dialog; never a tooltip).

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace quenmar::ui {

// Attached to an item of the window's top layer: `KeyboardOverlay.open: true` says that the item
// is an overlay standing open, so that it owns the keyboard; false while it closes. An item
// without it is no overlay of ours. Not final: QML's type registration derives from it.
class KeyboardOverlay : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Attached to an item: KeyboardOverlay.open.")
    QML_ATTACHED(quenmar::ui::KeyboardOverlay)
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)

public:
    using QObject::QObject;
    static KeyboardOverlay *qmlAttachedProperties(QObject *object);
    // The attached object of `item`, made when `create`; null when the item has none.
    static KeyboardOverlay *of(const QQuickItem *item, bool create = false);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);

Q_SIGNALS:
    void openChanged();

private:
    bool m_open = false;
};

// Whether an open overlay that does not contain `target` stands in `target`'s window, so that
// keys meant for `target` must go nowhere.
bool overlayOwnsKeyboard(const QQuickItem *target);

// The same over a given top layer (what the window's content item holds), for a target that may
// have no window.
bool overlayOwnsKeyboard(const QQuickItem *layer, const QQuickItem *target);

} // namespace quenmar::ui
