#pragma once

// Start-up of the application library, what quenmar_app_start runs:
//   1. the service's API base URL (and its web site) from the command line or the environment;
//      a refused one gives a page of one sentence naming the option and the variable, one log
//      line, and nothing else starts;
//   2. the host's messenger is kept for the application's life;
//   3. the root item is returned at once, drawing only the page background;
//   4. then, asynchronously: desktop notifications are prepared (2 s at most on the clock; a
//      time-out or a missing bus gives notices that show nothing), the application's objects
//      are made with that sink, the API client's sign-out hook and the notice and push tap
//      handler (open that session in the console) are installed, and the router's pages are
//      shown from "/".
//
// The start-up object belongs to the root item and ends with it. UI thread only.

#include "app/app_services.h"
#include "app/sign_out_hook.h"
#include "core/async/clock.h"
#include "core/native/lifecycle_signals.h"
#include "core/native/local_notifications.h"
#include "ui/logic/quenmar_router.h"
#include "ui/root/quenmar_app_model.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;

namespace quenmar::channels {
class BinaryMessenger;
}

namespace quenmar::ui {
class LoginController;
}

namespace quenmar::app {

struct StartupOptions
{
    using InitNotifications = std::function<QCoro::Task<std::unique_ptr<LocalNotificationSink>>(
        Clock &clock, std::chrono::milliseconds deadline)>;

    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Clock *clock = &Clock::system();
    // The application's store; the secure store when null.
    std::shared_ptr<KeyValueStore> store;
    // Prepares the desktop's notifications; LocalNotificationSink::init on the session bus when
    // null.
    InitNotifications initNotifications;
    // Opens a checked web page; the desktop's browser when null.
    std::function<void(const QUrl &url)> openUrl;
    // Follows logind and the screen saver on the system and session buses.
    bool lifecycleSignals = true;
    // Prints "signin-ready" once the sign-in page has faded in with its e-mail field focused.
    bool printMarks = false;
};

class AppStartup final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kNotificationDeadline{2000};

    // Starts the application on `engine` and answers its root item (nullptr when even the
    // page of a refused start cannot load). The messenger stays the host's and must outlive it.
    static QQuickItem *start(QQmlEngine &engine, channels::BinaryMessenger *messenger, StartupOptions options);
    // The start-up object of a root item that start() made; null for a refused start.
    static AppStartup *of(const QQuickItem *root);
    // Takes the router back from the kit.
    ~AppStartup() override;

    bool isReady() const { return m_ready; }
    QuenmarRouter &quenmarRouter() { return m_quenmarRouter; }
    // Null until ready.
    AppServices *services() const { return m_services.get(); }
    SignOutHook *signOutHook() const { return m_hook.get(); }
    QString apiBaseUrl() const { return m_apiBaseUrl; }
    QString webSite() const { return m_webSite; }

    // Opens the session in the desktop console (a notice or push that was tapped).
    void goToSession(const QString &machineId, const QString &sessionId);

Q_SIGNALS:
    // The application's objects are made and the router's pages are shown.
    void ready();

private:
    AppStartup(QQmlEngine &engine, channels::BinaryMessenger *messenger, StartupOptions options, QString apiBaseUrl,
               QString webSite, ui::QuenmarAppModel *model, QObject *parent);

    QCoro::Task<> run();
    QCoro::Task<std::unique_ptr<LocalNotificationSink>> notificationsWithin(std::chrono::milliseconds deadline);
    ui::RoutePage buildPage(const Route &route);
    void markWhenSignInReady(const Route &route);

    QQmlEngine &m_engine;
    channels::BinaryMessenger *m_messenger;
    StartupOptions m_options;
    QString m_apiBaseUrl;
    QString m_webSite;
    QPointer<ui::QuenmarAppModel> m_model;
    QuenmarRouter m_quenmarRouter;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SignOutHook> m_hook;
    std::unique_ptr<LifecycleSignals> m_lifecycleSignals;
    ui::PageSource *m_pages = nullptr;
    // The sign-in page's controller while that page is the one built last.
    QPointer<ui::LoginController> m_login;
    bool m_ready = false;
    bool m_marked = false;
};

} // namespace quenmar::app
