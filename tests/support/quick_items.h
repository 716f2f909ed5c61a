#pragma once

// Finding and clicking the items of a test's Qt Quick view by object name.

#include "ui/ui_module.h"

#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

namespace quenmar::testing {

// The visible item of that name, the newest first (a sheet opened last lies above the page).
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    const auto children = root->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (QQuickItem *hit = findItem(*it, name))
            return hit;
    }
    return nullptr;
}

// Clicks the middle of the visible item of that name; false when there is none.
inline bool clickItem(QQuickWindow &window, const QString &name)
{
    QQuickItem *target = findItem(window.contentItem(), name);
    if (!target)
        return false;
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    return true;
}

// Loads a QML file of the test's source folder into the view with its initial properties and
// shows it: an empty answer, or the first error.
inline QString showQml(QQuickView &view, const QString &file, const QVariantMap &properties)
{
    ui::registerQmlModules(view.engine());
    view.setInitialProperties(properties);
    view.setSource(QUrl::fromLocalFile(file));
    if (view.status() != QQuickView::Ready)
        return view.errors().isEmpty() ? QStringLiteral("not ready") : view.errors().first().toString();
    view.show();
    return QTest::qWaitForWindowExposed(&view) ? QString() : QStringLiteral("not exposed");
}

} // namespace quenmar::testing
