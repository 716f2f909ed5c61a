#include "ui/root/route_host.h"

#include "ui/kit/qz_appearance.h"

#include <QPropertyAnimation>

namespace quenmar::ui {

RouteHost::RouteHost(QQuickItem *parent) : QQuickItem(parent) {}

RouteHost::~RouteHost()
{
    disconnect(m_navigated);
}

void RouteHost::setSource(PageSource *source)
{
    if (source == m_source)
        return;
    disconnect(m_navigated);
    m_source = source;
    if (m_source)
        m_navigated = connect(&m_source->router(), &QuenmarRouter::navigated, this, &RouteHost::show);
    Q_EMIT sourceChanged();
    if (m_source)
        show();
}

int RouteHost::leavingPages() const
{
    int n = 0;
    for (const auto &page : m_leaving)
        n += page ? 1 : 0;
    return n;
}

void RouteHost::show()
{
    // A page that navigates while it is being put in place (a splash whose answer is already
    // there) is followed once this change is complete.
    if (m_showing) {
        m_again = true;
        return;
    }
    m_showing = true;
    do {
        m_again = false;
        showOnce();
    } while (m_again);
    m_showing = false;
}

void RouteHost::showOnce()
{
    if (!m_source)
        return;
    const Route route = m_source->router().route();
    if (m_current.item && m_current.route.page == Route::Page::Shell && route.page == Route::Page::Shell
        && m_current.page.update) {
        m_current.route = route;
        m_current.page.update(route);
        return;
    }
    RoutePage page = m_source->build(route);
    if (!page.item) {
        m_source->router().fail();
        return;
    }
    if (m_current.item)
        fadeOut(m_current.item);
    page.item->setParent(this);
    page.item->setParentItem(this);
    page.item->setSize(size());
    m_current = Current{page.item, page, route};
    Q_EMIT currentPageChanged();
    fadeIn(page.item, route);
    if (page.start)
        page.start();
}

void RouteHost::fadeIn(QQuickItem *item, const Route &route)
{
    if (QzAppearance::instance()->reducedMotion()) {
        item->setOpacity(1.0);
        if (m_source)
            m_source->reportShown(route);
        return;
    }
    item->setOpacity(0.0);
    auto *animation = new QPropertyAnimation(item, "opacity", item);
    animation->setDuration(kFadeInMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QPropertyAnimation::finished, this, [this, route, page = QPointer<QQuickItem>(item)] {
        if (page && page == m_current.item && m_source)
            m_source->reportShown(route);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RouteHost::fadeOut(QQuickItem *item)
{
    // A leaving page takes no more input and lies under the new one.
    for (auto *running : item->findChildren<QPropertyAnimation *>(Qt::FindDirectChildrenOnly))
        running->stop();
    item->setEnabled(false);
    item->setZ(-1);
    if (QzAppearance::instance()->reducedMotion()) {
        item->deleteLater();
        return;
    }
    m_leaving.removeAll(nullptr);
    m_leaving.append(item);
    auto *animation = new QPropertyAnimation(item, "opacity", item);
    animation->setDuration(kFadeOutMs);
    animation->setStartValue(item->opacity());
    animation->setEndValue(0.0);
    connect(animation, &QPropertyAnimation::finished, item, &QObject::deleteLater);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RouteHost::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_current.item)
        m_current.item->setSize(newGeometry.size());
    for (const auto &page : m_leaving) {
        if (page)
            page->setSize(newGeometry.size());
    }
}

} // namespace quenmar::ui
