#pragma once

// The application started as quenmar_app_start starts it, in a window of its own, against a
// canned service and an in-memory store, with notifications that show nothing: for tests of
// start-up, routing and the screens.

#include "app/app_startup.h"
#include "ui/kit/qz_appearance.h"
#include "ui/root/route_host.h"

#include "support/canned_http_server.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace quenmar::testing {

struct StartedApp
{
    explicit StartedApp(app::StartupOptions options = {}, const QSize &size = QSize(1100, 720))
    {
        if (options.arguments.isEmpty())
            options.arguments = QStringList{QStringLiteral("quenmar"), QStringLiteral("--api-base"), server.baseUrl()};
        if (!options.store)
            options.store = store;
        if (!options.initNotifications) {
            options.initNotifications =
                [](Clock &, std::chrono::milliseconds) -> QCoro::Task<std::unique_ptr<LocalNotificationSink>> {
                co_return std::make_unique<NoopNotificationSink>();
            };
        }
        options.lifecycleSignals = false;
        view.resize(size);
        root = app::AppStartup::start(*view.engine(), nullptr, std::move(options));
        if (root) {
            root->setParentItem(view.contentItem());
            root->setSize(size);
        }
        view.show();
    }
    ~StartedApp() { delete root; }

    app::AppStartup *startup() const { return app::AppStartup::of(root); }
    ui::RouteHost *host() const { return root ? root->findChild<ui::RouteHost *>() : nullptr; }
    QQuickItem *page() const { return host() ? host()->currentPage() : nullptr; }
    QString location() const { return startup() ? startup()->quenmarRouter().location() : QString(); }
    // The current page's view model of type T.
    template<typename T>
    T *model() const
    {
        return page() ? page()->findChild<T *>() : nullptr;
    }
    QQuickItem *item(const char *name) const
    {
        return page() ? page()->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    }

    CannedHttpServer server;
    std::shared_ptr<InMemoryKeyValueStore> store = std::make_shared<InMemoryKeyValueStore>();
    QQuickView view;
    QQuickItem *root = nullptr;
};

} // namespace quenmar::testing
