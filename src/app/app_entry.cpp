#include "app/app_entry.h"

#include "app/app_startup.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>

extern "C" __attribute__((visibility("default"))) QQuickItem *
quenmar_app_start(QQmlEngine *engine, quenmar::channels::BinaryMessenger *messenger)
{
    if (!engine)
        return nullptr;
    quenmar::app::StartupOptions options;
    options.arguments = QCoreApplication::arguments();
    options.printMarks = qEnvironmentVariable("QUENMAR_BENCH_MARKS") == QLatin1String("1");
    return quenmar::app::AppStartup::start(*engine, messenger, std::move(options));
}
