#pragma once

// What assistive technology meets in a Qt Quick item tree: every control it is told about
// (a button, a check box, a menu item, a tab, a slider, a text input...) must carry a name,
// and every pressable area (a tappable hover area, an enabled mouse area that is not passed
// by with Accessible.ignored, such as a guard that keeps presses from what lies below) must lie
// inside such a named control, at most four levels up. Hidden and fully transparent items, and
// what they hold, are not visited.

#include <QAccessible>
#include <QQuickItem>
#include <QString>
#include <QStringList>

namespace quenmar::testing {

inline bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Grip:
        return true;
    default:
        return false;
    }
}

// How an item is listed: its class, its object name, and the nearest named item above it.
inline QString describeItem(QQuickItem *item)
{
    QString where;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->objectName().isEmpty()) {
            where = QStringLiteral(" in ") + up->objectName();
            break;
        }
    }
    return QString::fromLatin1(item->metaObject()->className()) + QLatin1Char(':') + item->objectName() + where;
}

// Whether QML told assistive technology to pass the item by (Accessible.ignored).
inline bool ignoredByAccessibility(const QQuickItem *item)
{
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("ignored").toBool();
    }
    return false;
}

inline bool namedControl(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface && isControlRole(iface->role()) && !iface->text(QAccessible::Name).trimmed().isEmpty();
}

inline bool insideNamedControl(QQuickItem *item)
{
    for (int up = 0; item && up <= 4; ++up, item = item->parentItem()) {
        if (namedControl(item))
            return true;
    }
    return false;
}

inline void collectUnnamedControls(QQuickItem *item, QStringList &out)
{
    if (!item->isVisible() || item->opacity() == 0.0)
        return;
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item)) {
        if (isControlRole(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
            out << QStringLiteral("unnamed ") + describeItem(item);
    }
    const QString type = QString::fromLatin1(item->metaObject()->className());
    // A hover area is pressable when it takes taps (its own mouse area is judged through it).
    const auto isHover = [](const QQuickItem *i) {
        return i && QString::fromLatin1(i->metaObject()->className()).startsWith(QLatin1String("QzHover"));
    };
    const bool pressable =
        (isHover(item) && (item->property("tappable").toBool() || item->property("secondaryTappable").toBool()))
        || (type.startsWith(QLatin1String("QQuickMouseArea")) && item->isEnabled() && !isHover(item->parentItem())
            && !ignoredByAccessibility(item) && item->objectName() != QLatin1String("popoverCatcher"));
    if (pressable && !insideNamedControl(item))
        out << QStringLiteral("unannounced ") + describeItem(item);
    for (QQuickItem *child : item->childItems())
        collectUnnamedControls(child, out);
}

// Every control under `root` that assistive technology would meet without a name, listed.
inline QStringList unnamedControls(QQuickItem *root)
{
    QStringList out;
    if (root)
        collectUnnamedControls(root, out);
    return out;
}

} // namespace quenmar::testing
