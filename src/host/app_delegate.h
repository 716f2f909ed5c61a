#pragma once

#include "channels/method_channel.h"
#include "host/platform/updater.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace quenmar::host {

class MenuModel;

// What the program's bundle says about itself; either entry may be absent.
struct BundleInfo
{
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;

    static BundleInfo current();
};

// The host's application delegate: owns the updater for the life of the process, puts
// "Check for Updates…" into the application menu once launching has finished, and answers
// the updater channel.
class AppDelegate final : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(std::unique_ptr<Updater> updater = nullptr,
                         std::optional<BundleInfo> bundle = BundleInfo::current(), QObject *parent = nullptr);
    ~AppDelegate() override;

    Updater *updaterController() const { return m_updater.get(); }

    // Closing the last window ends the program.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

    // Called once the application has finished launching.
    void applicationDidFinishLaunching(MenuModel *applicationMenu, MenuModel *firstMainMenuSubmenu = nullptr);

    void handleUpdaterCall(const channels::MethodCall &call, channels::MethodResult &result);

    static const QString checkForUpdatesTitle;

private:
    void installCheckForUpdatesMenuItem(MenuModel *applicationMenu, MenuModel *firstMainMenuSubmenu);

    std::unique_ptr<Updater> m_updater;
    std::optional<BundleInfo> m_bundle;
    bool m_menuInstalled = false;
};

} // namespace quenmar::host
