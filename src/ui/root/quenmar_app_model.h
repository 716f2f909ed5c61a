#pragma once

// The root view's models: the pages the router shows (PageSource), the root view's own model
// (QuenmarAppModel) and the model of the page shown when the application cannot start.

#include "ui/logic/quenmar_router.h"
#include "ui/view_model/view_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quenmar::ui {

// One page of the router: its item (which owns its view model), what starts it once it is in
// place, and, for the console, how it takes a new location without being built again.
struct RoutePage
{
    QQuickItem *item = nullptr;
    std::function<void()> start;
    std::function<void(const Route &)> update;
};

// The router and how its pages are built. Lives as long as the application's root view.
class PageSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by start-up.")
    // The router, for views and tests that read its location.
    Q_PROPERTY(QObject *router READ routerObject CONSTANT)

public:
    // Builds the page of a route; an empty item when it cannot.
    using Build = std::function<RoutePage(const Route &route)>;

    PageSource(QuenmarRouter &router, Build build, QObject *parent = nullptr);

    QuenmarRouter &router() const { return m_router; }
    QObject *routerObject() const { return &m_router; }
    RoutePage build(const Route &route) const { return m_build(route); }

    // Called by the host when a page has faded in.
    void reportShown(const Route &route) { Q_EMIT shown(route); }

Q_SIGNALS:
    // A page has finished fading in (at once under reduced motion).
    void shown(const quenmar::Route &route);

private:
    QuenmarRouter &m_router;
    Build m_build;
};

// The root view's model: the page source once start-up has made it (until then the root view
// draws only the page background).
class QuenmarAppModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to QuenmarApp.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(quenmar::ui::PageSource *pages READ pages NOTIFY pagesChanged)

public:
    explicit QuenmarAppModel(QObject *parent = nullptr);

    // The application's name.
    QString title() const { return QStringLiteral("quenmar"); }
    PageSource *pages() const { return m_pages; }
    // Takes the page source; the root view starts showing the router's pages.
    void setPages(PageSource *pages);

Q_SIGNALS:
    void pagesChanged();

private:
    QPointer<PageSource> m_pages;
};

// The page shown instead of the application when it cannot start: one sentence.
class StartRefusedModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to StartRefused.")
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    explicit StartRefusedModel(QString message, QObject *parent = nullptr);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace quenmar::ui
