#pragma once

// Shows the router's pages. Every navigation builds the new location's page and fades it in
// over 120 ms while the page it replaces fades out over 300 ms and is then destroyed; under
// reduced motion the change is immediate. A new location on the console ("/machines" to
// "/machines") keeps the console and hands it the new query values. A page that cannot be built
// sends the router back to "/". UI thread only.

#include "ui/logic/quenmar_router.h"
#include "ui/root/quenmar_app_model.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPropertyAnimation;

namespace quenmar::ui {

class RouteHost : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quenmar::ui::PageSource *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QQuickItem *currentPage READ currentPage NOTIFY currentPageChanged)

public:
    static constexpr int kFadeInMs = 120;
    static constexpr int kFadeOutMs = 300;

    explicit RouteHost(QQuickItem *parent = nullptr);
    ~RouteHost() override;

    PageSource *source() const { return m_source; }
    void setSource(PageSource *source);
    QQuickItem *currentPage() const { return m_current.item; }
    // The pages still fading out.
    int leavingPages() const;

Q_SIGNALS:
    void sourceChanged();
    void currentPageChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void show();
    void showOnce();
    void fadeIn(QQuickItem *item, const Route &route);
    void fadeOut(QQuickItem *item);

    struct Current
    {
        QPointer<QQuickItem> item;
        RoutePage page;
        Route route;
    };
    QPointer<PageSource> m_source;
    QMetaObject::Connection m_navigated;
    Current m_current;
    QList<QPointer<QQuickItem>> m_leaving;
    bool m_showing = false;
    bool m_again = false;
};

} // namespace quenmar::ui
