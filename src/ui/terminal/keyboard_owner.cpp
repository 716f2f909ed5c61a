#include "ui/terminal/keyboard_owner.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace quenmar::ui {

namespace {

bool isOverlay(const QQuickItem *item)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return false;
    const QVariant flag = item->property("qzOverlay");
    if (flag.isValid())
        return flag.toBool();
    // A Qt Quick Controls popup stands in its layer as its popup item, a child of the popup.
    // A menu or dialog takes the focus or blocks what lies below; a tooltip does neither and
    // owns nothing.
    if (!item->inherits("QQuickPopupItem"))
        return false;
    const QObject *popup = item->parent();
    return popup && (popup->property("focus").toBool() || popup->property("modal").toBool());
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
