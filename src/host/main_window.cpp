#include "host/main_window.h"

#include "host/app_delegate.h"
#include "host/app_menus.h"
#include "host/host_channels.h"
#include "host/host_root.h"
#include "host/menu_model.h"
#include "host/platform/dock_badge.h"
#include "host/platform/pasteboard.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>

#include <utility>

void qml_register_types_Quenmar_Host();

namespace quenmar::host {

const QString MainWindow::frameAutosaveName = QStringLiteral("quenmar.main");

namespace {
QString frameKey()
{
    return QStringLiteral("frames/") + MainWindow::frameAutosaveName;
}
} // namespace

MainWindow::MainWindow(AppDelegate *delegate, std::unique_ptr<DockBadge> badge, std::unique_ptr<Pasteboard> pasteboard)
    : m_delegate(delegate), m_badge(std::move(badge)), m_pasteboard(std::move(pasteboard))
{
    if (!m_badge)
        m_badge = std::make_unique<LauncherEntryBadge>();
    if (!m_pasteboard)
        m_pasteboard = std::make_unique<SystemPasteboard>();
    // The window's initial frame, before any saved frame applies.
    setGeometry(QRect(120, 80, 1280, 800));
}

MainWindow::~MainWindow()
{
    if (m_autosave)
        saveFrame();
    // The hosted items go before the engine that created them.
    delete std::exchange(m_hostRoot, nullptr);
}

void MainWindow::takeDownItems()
{
    delete std::exchange(m_hostRoot, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QRect MainWindow::grownToMinimum(const QRect &content)
{
    QRect r = content;
    if (r.width() < kMinimumWidth || r.height() < kMinimumHeight)
        r.setSize(QSize(std::max(kMinimumWidth, r.width()), std::max(kMinimumHeight, r.height())));
    return r;
}

QRect MainWindow::savedFrame()
{
    return QSettings().value(frameKey()).toRect();
}

void MainWindow::saveFrame()
{
    QSettings settings;
    settings.setValue(frameKey(), geometry());
}

void MainWindow::awakeFromNib()
{
    // 1-2. The UI engine; the window keeps its own frame, not the engine view's size.
    const QRect frame = geometry();
    static const bool registered = [] {
        qml_register_types_Quenmar_Host();
        return true;
    }();
    Q_UNUSED(registered);
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_applicationMenu = new MenuModel(QStringLiteral("quenmar"), this);
    // Ctrl+Q is XON in terminals, so quitting takes Shift as well.
    m_applicationMenu->appendItem(
        QStringLiteral("Quit quenmar"), [] { QGuiApplication::quit(); }, QStringLiteral("Ctrl+Shift+Q"));
    m_appMenus = new AppMenus(m_applicationMenu, this);

    QQmlComponent component(m_engine.get());
    component.setData("import Quenmar.Host\nHostRoot {}\n", QUrl(QStringLiteral("qrc:/quenmar-host-root.qml")));
    QObject *rootObject = component.createWithInitialProperties(
        {{QStringLiteral("applicationMenu"), QVariant::fromValue<QObject *>(m_applicationMenu)},
         {QStringLiteral("appMenus"), QVariant::fromValue<QObject *>(m_appMenus)}});
    m_hostRoot = qobject_cast<HostRootBase *>(rootObject);
    if (m_hostRoot) {
        m_hostRoot->setParentItem(contentItem());
        m_hostRoot->setSize(contentItem()->size());
        connect(contentItem(), &QQuickItem::widthChanged, m_hostRoot,
                [this] { m_hostRoot->setWidth(contentItem()->width()); });
        connect(contentItem(), &QQuickItem::heightChanged, m_hostRoot,
                [this] { m_hostRoot->setHeight(contentItem()->height()); });
    } else {
        qWarning("quenmar: host view failed: %s", qPrintable(component.errorString()));
        delete rootObject;
    }
    setGeometry(frame);

    // 3. Platform plug-ins are Qt's own on this desktop; nothing to register by hand.

    // 4. The native channels, each handler installed right after its channel.
    installBadgeChannel(&m_messenger, m_badge.get());
    installClipboardImageChannel(&m_messenger, m_pasteboard.get());
    installUpdaterChannel(&m_messenger, [this] { return m_delegate; });
    m_appMenus->install(&m_messenger, m_messenger.towardsApplication());
    // A check, from the menu or the settings screen, ends in the host's own dialog.
    if (Updater *updater = m_delegate ? m_delegate->updaterController() : nullptr) {
        connect(updater, &Updater::checkFinished, this, [this](const QString &outcome) {
            if (m_hostRoot)
                m_hostRoot->showNotice(outcome);
        });
    }

    // 5. The window's look.
    setTitle(QStringLiteral("quenmar"));
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));

    // 6. Restore the saved frame, then save every later move and resize.
    const QRect saved = savedFrame();
    if (saved.isValid())
        setGeometry(saved);
    m_autosave = true;
    const auto save = [this] { saveFrame(); };
    connect(this, &QWindow::xChanged, this, save);
    connect(this, &QWindow::yChanged, this, save);
    connect(this, &QWindow::widthChanged, this, save);
    connect(this, &QWindow::heightChanged, this, save);

    // 7. Grow a frame below the minimum content size.
    const QRect grown = grownToMinimum(geometry());
    if (grown != geometry())
        setGeometry(grown);
}

void MainWindow::setAppRoot(QQuickItem *root)
{
    if (!root || !m_hostRoot)
        return;
    QQuickItem *area = m_hostRoot->contentArea();
    if (!area)
        area = m_hostRoot;
    root->setParentItem(area);
    // Owned by the window's items too, so it goes with them, before the engine that made it.
    root->setParent(area);
    root->setSize(area->size());
    connect(area, &QQuickItem::widthChanged, root, [root, area] { root->setWidth(area->width()); });
    connect(area, &QQuickItem::heightChanged, root, [root, area] { root->setHeight(area->height()); });
}

} // namespace quenmar::host
