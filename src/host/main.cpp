#include "host/app_delegate.h"
#include "host/app_loader.h"
#include "host/main_window.h"
#include "host/platform/dock_badge.h"
#include "host/platform/pasteboard.h"
#include "host/window_probe.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("quenmar"));
    QCoreApplication::setApplicationName(QStringLiteral("quenmar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENMAR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quenmar"));
    QGuiApplication::setQuitOnLastWindowClosed(
        quenmar::host::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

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
    if (qEnvironmentVariable("QUENMAR_BENCH_MARKS") == QLatin1String("1")) {
        // For bench_startup: the first frame on screen.
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [] {
            static bool once = false;
            if (once)
                return;
            once = true;
            std::printf("first-frame\n");
            std::fflush(stdout);
        });
    }
    // A test aid, off unless the environment names the probe's socket: a read-only look into
    // the window for the acceptance run, which drives the program with real input.
    std::unique_ptr<quenmar::host::WindowProbe> probe;
    if (const QString socket = qEnvironmentVariable(quenmar::host::WindowProbe::kEnvironmentVariable);
        !socket.isEmpty()) {
        probe = std::make_unique<quenmar::host::WindowProbe>(&window);
        if (!probe->listen(socket))
            qWarning("quenmar: the window probe cannot listen on %s: %s", qPrintable(socket),
                     qPrintable(probe->errorString()));
    }
    window.show();
    // The main window comes up as the key window, ready for typing.
    window.requestActivate();
    QTimer::singleShot(0, &delegate, [&] { delegate.applicationDidFinishLaunching(window.applicationMenu()); });
    const int code = app.exec();
    probe.reset();
    window.takeDownItems();
    return code;
}
