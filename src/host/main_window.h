#pragma once

#include "channels/messenger.h"

#include <QQuickWindow>

#include <memory>

class QQmlEngine;
class QQuickItem;

namespace quenmar::host {

class AppDelegate;
class DockBadge;
class MenuModel;
class AppMenus;
class Pasteboard;
class HostRootBase;

// The program's one window. It hosts the UI engine, installs the native channels on its
// messenger, keeps its frame under "quenmar.main" and never shrinks below 960 by 600.
class MainWindow final : public QQuickWindow
{
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 960;
    static constexpr int kMinimumHeight = 600;
    static const QString frameAutosaveName;

    MainWindow(AppDelegate *delegate, std::unique_ptr<DockBadge> badge, std::unique_ptr<Pasteboard> pasteboard);
    ~MainWindow() override;

    // Sets the window up: engine, channels, look and frame.
    void awakeFromNib();

    QQmlEngine *engine() const { return m_engine.get(); }
    channels::LocalMessenger *messenger() { return &m_messenger; }
    MenuModel *applicationMenu() const { return m_applicationMenu; }
    AppMenus *appMenus() const { return m_appMenus; }
    // Places the application's root item into the window's content area.
    void setAppRoot(QQuickItem *root);
    // Once the event loop has ended: the hosted items go, and then whatever they left to the
    // event loop (views hand their controllers over that way), while the engine still stands.
    void takeDownItems();

    // A content rectangle grown, side by side, to the minimum content size.
    static QRect grownToMinimum(const QRect &content);
    static QRect savedFrame();

private:
    void saveFrame();

    AppDelegate *m_delegate;
    std::unique_ptr<QQmlEngine> m_engine;
    channels::LocalMessenger m_messenger;
    std::unique_ptr<DockBadge> m_badge;
    std::unique_ptr<Pasteboard> m_pasteboard;
    MenuModel *m_applicationMenu = nullptr;
    AppMenus *m_appMenus = nullptr;
    HostRootBase *m_hostRoot = nullptr;
    bool m_autosave = false;
};

} // namespace quenmar::host
