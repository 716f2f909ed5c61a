#include "ui/terminal/keyboard_owner.h"

#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace quenmar::ui {

KeyboardOverlay *KeyboardOverlay::qmlAttachedProperties(QObject *object)
{
    return new KeyboardOverlay(object);
}

KeyboardOverlay *KeyboardOverlay::of(const QQuickItem *item, bool create)
{
    if (!item)
        return nullptr;
    // Keyed by the function QML_ATTACHED registers, named here rather than looked up in the type
    // registry, so that the answer does not depend on whether the module was registered first.
    const auto attach = reinterpret_cast<QQmlAttachedPropertiesFunc>(&KeyboardOverlay::qmlAttachedProperties);
    return static_cast<KeyboardOverlay *>(qmlAttachedPropertiesObject(const_cast<QQuickItem *>(item), attach, create));
}

void KeyboardOverlay::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    Q_EMIT openChanged();
}

namespace {

// A boolean property of a Qt Quick Controls popup. Popup is Qt's own type with no public C++
// header, so its documented `focus` and `modal` are read through its meta-object, and only when
// the property is there and is a bool.
bool popupFlag(const QObject *popup, const char *name)
{
    const QMetaObject *meta = popup->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return false;
    const QMetaProperty property = meta->property(index);
    return property.metaType() == QMetaType::fromType<bool>() && property.read(popup).toBool();
}

bool isOverlay(const QQuickItem *item)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return false;
    if (const KeyboardOverlay *overlay = KeyboardOverlay::of(item))
        return overlay->isOpen();
    // A Qt Quick Controls popup stands in its layer as its popup item, a child of the popup.
    // A menu or dialog takes the focus or blocks what lies below; a tooltip does neither and
    // owns nothing.
    if (!item->inherits("QQuickPopupItem"))
        return false;
    const QObject *popup = item->parent();
    return popup && (popupFlag(popup, "focus") || popupFlag(popup, "modal"));
}

bool contains(const QQuickItem *outer, const QQuickItem *inner)
{
    for (const QQuickItem *i = inner; i; i = i->parentItem()) {
        if (i == outer)
            return true;
    }
    return false;
}

bool ownsIn(const QQuickItem *layer, const QQuickItem *target, int depth)
{
    if (!layer)
        return false;
    for (const QQuickItem *child : layer->childItems()) {
        if (isOverlay(child) && !contains(child, target))
            return true;
        // Qt Quick Controls keep their popups in one more layer of the content item.
        if (depth == 0 && child->inherits("QQuickOverlay") && ownsIn(child, target, depth + 1))
            return true;
    }
    return false;
}

} // namespace

bool overlayOwnsKeyboard(const QQuickItem *layer, const QQuickItem *target)
{
    return ownsIn(layer, target, 0);
}

bool overlayOwnsKeyboard(const QQuickItem *target)
{
    const QQuickWindow *window = target ? target->window() : nullptr;
    return window && overlayOwnsKeyboard(window->contentItem(), target);
}

} // namespace quenmar::ui
