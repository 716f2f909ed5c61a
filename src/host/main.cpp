#include "app_delegate.h"
#include "app_loader.h"
#include "main_window.h"
#include "platform/dock_badge.h"
#include "platform/pasteboard.h"

#include <QGuiApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quenmar"));
    QCoreApplication::setApplicationName(QStringLiteral("quenmar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENMAR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quenmar"));
    QGuiApplication::setQuitOnLastWindowClosed(quenmar::host::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    quenmar::host::AppDelegate delegate;
    quenmar::host::MainWindow window(&delegate, std::make_unique<quenmar::host::LauncherEntryBadge>(),
                                     std::make_unique<quenmar::host::SystemPasteboard>());
    window.awakeFromNib();

    quenmar::host::AppLoader loader;
    QQuickItem *root = loader.load(quenmar::host::AppLoader::defaultLibraryPath(), window.engine(),
                                     window.messenger()->applicationEnd());
    if (!root) {
        qCritical("quenmar: could not start the application: %s", qPrintable(loader.errorString()));
        return 1;
    }
    window.setAppRoot(root);
    window.show();
    QTimer::singleShot(0, &delegate, [&] { delegate.applicationDidFinishLaunching(window.applicationMenu()); });
    return app.exec();
}
