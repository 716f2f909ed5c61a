#include "app/app_startup.h"

#include "core/api/api_base_url.h"
#include "core/async/spawn.h"
#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_kit.h"
#include "ui/kit/qz_lifecycle.h"
#include "ui/shell/console_factory.h"
#include "ui/shell/desktop_center.h"
#include "ui/shell/shell_view_model.h"
#include "ui/signin/sign_in_controllers.h"
#include "ui/ui_module.h"
#include "ui/view_model/view_factory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <QCoro/QCoroSignal>

#include <cstdio>

namespace quenmar::app {

namespace {

Q_LOGGING_CATEGORY(lcStartup, "quenmar.startup")

const QString kSignIn = QStringLiteral("Quenmar.SignIn");

QQuickItem *viewItem(QObject *view)
{
    auto *item = qobject_cast<QQuickItem *>(view);
    if (!item)
        delete view;
    return item;
}

// An item of a module's type without a view model (a frame).
QQuickItem *createItem(QQmlEngine &engine, const QString &module, const QString &typeName)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import %1\n%2 {}\n").arg(module, typeName).toUtf8(),
                      QUrl(QStringLiteral("qrc:/quenmar/frames/%1.qml").arg(typeName)));
    QObject *object = component.isReady() ? component.create() : nullptr;
    if (!object)
        qCWarning(lcStartup).noquote() << "the frame" << typeName << "failed to load:" << component.errorString();
    return viewItem(object);
}

// The sign-in screens are shown inside the desktop centring frame.
QQuickItem *centred(QQmlEngine &engine, QQuickItem *screen)
{
    if (!screen)
        return nullptr;
    QQuickItem *item = createItem(engine, QStringLiteral("Quenmar.Shell"), QStringLiteral("DesktopCenter"));
    auto *frame = qobject_cast<ui::DesktopCenterBase *>(item);
    if (!frame || !frame->hold(screen)) {
        delete item;
        delete screen;
        return nullptr;
    }
    return frame;
}

// The notification set-up or its deadline, whichever comes first.
class Race final : public QObject
{
    Q_OBJECT
public:
    std::unique_ptr<LocalNotificationSink> sink;
    bool settled = false;
    void settle()
    {
        if (settled)
            return;
        settled = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

} // namespace

QQuickItem *AppStartup::start(QQmlEngine &engine, channels::BinaryMessenger *messenger, StartupOptions options)
{
    ui::registerQmlModules(&engine);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QString apiBaseUrl;
    QString webSite;
    QString refusal;
    try {
        apiBaseUrl = resolveApiBaseUrl(options.arguments, options.environment);
    } catch (const std::exception &e) {
        qCWarning(lcStartup, "quenmar: not starting: %s", e.what());
        refusal = QStringLiteral("quenmar cannot use this service address: give an https address (plain http only on "
                                 "this computer) with --api-base or QUENMAR_API_BASE.");
    }
    if (refusal.isEmpty()) {
        try {
            webSite = resolveWebSiteUrl(options.arguments, options.environment, apiBaseUrl);
        } catch (const std::exception &e) {
            qCWarning(lcStartup, "quenmar: not starting: %s", e.what());
            refusal = QStringLiteral("quenmar cannot use this web site address: give an http or https address with "
                                     "--web-base or QUENMAR_WEB_BASE.");
        }
    }
    QString installUrl;
    if (refusal.isEmpty()) {
        try {
            installUrl = resolveInstallScriptUrl(options.arguments, options.environment);
        } catch (const std::exception &e) {
            qCWarning(lcStartup, "quenmar: not starting: %s", e.what());
            refusal = QStringLiteral("quenmar cannot use this install script address: give an https address with "
                                     "--install-url or QUENMAR_INSTALL_URL.");
        }
    }
    if (!refusal.isEmpty()) {
        return viewItem(ui::createView(engine, QStringLiteral("Quenmar.Root"), QStringLiteral("StartRefused"),
                                       std::make_unique<ui::StartRefusedModel>(refusal)));
    }

    auto model = std::make_unique<ui::QuenmarAppModel>();
    ui::QuenmarAppModel *modelPtr = model.get();
    QQuickItem *root = viewItem(
        ui::createView(engine, QStringLiteral("Quenmar.Root"), QStringLiteral("QuenmarApp"), std::move(model)));
    if (!root)
        return nullptr;
    auto *startup = new AppStartup(engine, messenger, std::move(options), apiBaseUrl, webSite, modelPtr, root);
    startup->run();
    return root;
}

AppStartup *AppStartup::of(const QQuickItem *root)
{
    return root ? root->findChild<AppStartup *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

AppStartup::AppStartup(QQmlEngine &engine, channels::BinaryMessenger *messenger, StartupOptions options,
                       QString apiBaseUrl, QString webSite, ui::QuenmarAppModel *model, QObject *parent)
    : QObject(parent), m_engine(engine), m_messenger(messenger), m_options(std::move(options)),
      m_apiBaseUrl(std::move(apiBaseUrl)), m_webSite(std::move(webSite)), m_model(model)
{
}

AppStartup::~AppStartup()
{
    if (ui::QzKit::instance()->router() == &m_quenmarRouter)
        ui::QzKit::instance()->setRouter(nullptr);
}

QCoro::Task<std::unique_ptr<LocalNotificationSink>> AppStartup::notificationsWithin(std::chrono::milliseconds deadline)
{
    auto race = std::make_shared<Race>();
    Clock &clock = *m_options.clock;
    auto init = m_options.initNotifications;
    if (!init) {
        init = [](Clock &c, std::chrono::milliseconds d) {
            return LocalNotificationSink::init(QDBusConnection::sessionBus(), c, d);
        };
    }
    // Left running when the deadline passes first; whatever it makes then is dropped.
    auto offer = [](std::shared_ptr<Race> race,
                    QCoro::Task<std::unique_ptr<LocalNotificationSink>> task) -> QCoro::Task<> {
        std::unique_ptr<LocalNotificationSink> sink;
        try {
            sink = co_await std::move(task);
        } catch (...) {
            sink.reset();
        }
        if (!race->settled)
            race->sink = std::move(sink);
        race->settle();
    };
    async::spawn(offer(race, init(clock, deadline)), async::ignoreError); // never fails
    TimerHandle timer = clock.singleShot(deadline, [race] { race->settle(); });
    if (!race->settled)
        co_await qCoro(race.get(), &Race::done);
    if (!race->sink)
        race->sink = std::make_unique<NoopNotificationSink>();
    co_return std::move(race->sink);
}

QCoro::Task<> AppStartup::run()
{
    QPointer<AppStartup> self(this);
    std::unique_ptr<LocalNotificationSink> sink = co_await notificationsWithin(kNotificationDeadline);
    if (!self)
        co_return;
    const auto tap = [self](const QString &machine, const QString &session) {
        if (self)
            self->goToSession(machine, session);
    };
    sink->setTapHandler(tap);
    std::shared_ptr<NotificationSink> notifications(sink.release());

    ServiceConfig config;
    config.apiBaseUrl = m_apiBaseUrl;
    // Checked when the start began; a value refused there never gets here.
    config.installScriptUrl = resolveInstallScriptUrl(m_options.arguments, m_options.environment);
    config.messenger = m_messenger;
    config.clock = m_options.clock;
    config.store = m_options.store;
    config.notifications = notifications;
    config.openUrl = m_options.openUrl;
    config.engine = &m_engine;
    m_services = makeAppServices(config);

    m_hook = std::make_unique<SignOutHook>(m_services->auth, m_quenmarRouter);
    m_services->api->setOnUnauthorized(m_hook->callback());
    m_services->push->setTapHandler(tap);

    if (m_options.lifecycleSignals) {
        m_lifecycleSignals =
            std::make_unique<LifecycleSignals>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
        connect(m_lifecycleSignals.get(), &LifecycleSignals::stateChanged, m_services->lifecycle.get(),
                &AppLifecycle::onStateChanged);
        connect(qApp, &QCoreApplication::aboutToQuit, m_lifecycleSignals.get(), &LifecycleSignals::setQuitting);
    }
    ui::QzLifecycle::install(m_services->lifecycle.get(), m_lifecycleSignals.get());
    ui::QzAppearance::instance()->follow(m_services->themePref.get());

    m_pages = new ui::PageSource(
        m_quenmarRouter, [this](const Route &route) { return buildPage(route); }, this);
    if (m_options.printMarks)
        connect(m_pages, &ui::PageSource::shown, this, &AppStartup::markWhenSignInReady);
    ui::QzKit::instance()->setRouter(&m_quenmarRouter);
    m_ready = true;
    if (m_model)
        m_model->setPages(m_pages);
    Q_EMIT ready();
}

void AppStartup::goToSession(const QString &machineId, const QString &sessionId)
{
    m_quenmarRouter.go(deskLocation(DeskTarget{machineId, sessionId, std::nullopt, std::nullopt}));
}

ui::RoutePage AppStartup::buildPage(const Route &route)
{
    const std::shared_ptr<AuthController> auth = m_services->auth;
    const ui::PasskeyDate date{m_options.clock, QTimeZone::systemTimeZone()};
    ui::RoutePage page;
    switch (route.page) {
    case Route::Page::Splash: {
        auto vm = std::make_unique<ui::SplashDecider>(auth, m_quenmarRouter);
        QPointer<ui::SplashDecider> decider(vm.get());
        page.item = viewItem(ui::createView(m_engine, kSignIn, QStringLiteral("SplashScreen"), std::move(vm)));
        page.start = [decider] {
            if (decider)
                decider->start();
        };
        break;
    }
    case Route::Page::Login: {
        auto vm = std::make_unique<ui::LoginController>(auth, m_quenmarRouter, m_services->openUrl, m_webSite);
        m_login = vm.get();
        page.item = centred(m_engine,
                            viewItem(ui::createView(m_engine, kSignIn, QStringLiteral("LoginScreen"), std::move(vm))));
        break;
    }
    case Route::Page::Enroll:
        page.item =
            centred(m_engine,
                    viewItem(ui::createView(m_engine, kSignIn, QStringLiteral("EnrollScreen"),
                                            std::make_unique<ui::EnrollController>(auth, m_quenmarRouter, date))));
        break;
    case Route::Page::Recovery:
        page.item =
            centred(m_engine,
                    viewItem(ui::createView(m_engine, kSignIn, QStringLiteral("RecoveryScreen"),
                                            std::make_unique<ui::RecoveryController>(auth, m_quenmarRouter, date))));
        break;
    case Route::Page::Shell: {
        const std::shared_ptr<PushRegistrar> push = m_services->push;
        auto vm = std::make_unique<ui::ShellViewModel>(
            auth, m_quenmarRouter, [push](QString oldToken) { return push->unregister(oldToken); },
            [this] {
                return std::make_unique<ui::SettingsController>(
                    settingsServices(*m_services, m_quenmarRouter, *m_options.clock, m_webSite));
            });
        ui::attachConsole(*vm, *m_services->container, m_quenmarRouter, m_messenger, &m_engine);
        vm->setQuery(route.query);
        QPointer<ui::ShellViewModel> shell(vm.get());
        page.item = viewItem(
            ui::createView(m_engine, QStringLiteral("Quenmar.Shell"), QStringLiteral("DesktopShell"), std::move(vm)));
        page.update = [shell](const Route &next) {
            if (shell)
                shell->setQuery(next.query);
        };
        break;
    }
    }
    return page;
}

void AppStartup::markWhenSignInReady(const Route &route)
{
    ui::LoginController *login = m_login;
    if (m_marked || route.page != Route::Page::Login || !login)
        return;
    const auto mark = [this] {
        if (m_marked)
            return;
        m_marked = true;
        std::printf("signin-ready\n");
        std::fflush(stdout);
    };
    if (login->emailFocused()) {
        mark();
        return;
    }
    connect(login, &ui::LoginController::emailFocusedChanged, this, [login, mark] {
        if (login->emailFocused())
            mark();
    });
}

} // namespace quenmar::app

#include "app_startup.moc"
