#include "host/app_delegate.h"

#include "host/menu_model.h"

#include <QCoreApplication>

#include <algorithm>

namespace quenmar::host {

using channels::Value;

const QString AppDelegate::checkForUpdatesTitle = QStringLiteral("Check for Updates\u2026");

BundleInfo BundleInfo::current()
{
    BundleInfo info;
    info.shortVersion = QStringLiteral(QUENMAR_VERSION);
    info.buildVersion = QStringLiteral(QUENMAR_BUILD_NUMBER);
    return info;
}

AppDelegate::AppDelegate(std::unique_ptr<Updater> updater, std::optional<BundleInfo> bundle, QObject *parent)
    : QObject(parent), m_updater(updater ? std::move(updater) : std::make_unique<LocalUpdater>()),
      m_bundle(std::move(bundle))
{
    // The updater starts with the delegate, so scheduled checks run from launch on.
    m_updater->start();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching(MenuModel *applicationMenu, MenuModel *firstMainMenuSubmenu)
{
    if (m_menuInstalled)
        return;
    m_menuInstalled = true;
    installCheckForUpdatesMenuItem(applicationMenu, firstMainMenuSubmenu);
}

void AppDelegate::installCheckForUpdatesMenuItem(MenuModel *applicationMenu, MenuModel *firstMainMenuSubmenu)
{
    MenuModel *target = applicationMenu ? applicationMenu : firstMainMenuSubmenu;
    if (!target)
        return;
    QPointer<Updater> updater = m_updater.get();
    // Right after the first item, but never after the last one (Quit): a menu that holds Quit
    // alone gets the item before it.
    const int at = std::clamp(target->rowCount() - 1, 0, 1);
    target->insertItem(at, checkForUpdatesTitle, [updater] {
        if (updater)
            updater->checkForUpdates();
    });
}

void AppDelegate::handleUpdaterCall(const channels::MethodCall &call, channels::MethodResult &result)
{
    const BundleInfo bundle = m_bundle.value_or(BundleInfo{});
    if (call.method == QLatin1String("info")) {
        result.success(channels::ValueMap{
            {Value("supported"), Value(m_updater->updatesSupported())},
            {Value("automatic"), Value(m_updater->automaticallyChecksForUpdates())},
            {Value("version"), Value(bundle.shortVersion.value_or(QString()))},
            {Value("build"), Value(bundle.buildVersion.value_or(QString()))},
        });
    } else if (call.method == QLatin1String("check")) {
        m_updater->checkForUpdates();
        result.success(Value(true));
    } else if (call.method == QLatin1String("setAutomatic")) {
        m_updater->setAutomaticallyChecksForUpdates(call.arguments.isBool() ? call.arguments.toBool() : true);
        result.success(Value());
    } else {
        result.notImplemented();
    }
}

} // namespace quenmar::host
