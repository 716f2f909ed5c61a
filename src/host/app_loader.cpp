#include "host/app_loader.h"

#include "app/app_entry.h"

#include <QCoreApplication>
#include <QDir>

namespace quenmar::host {

QString AppLoader::defaultLibraryPath()
{
    const QString fromEnv = qEnvironmentVariable("QUENMAR_APP_LIBRARY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so"));
}

QQuickItem *AppLoader::load(const QString &path, QQmlEngine *engine, channels::BinaryMessenger *messenger)
{
    m_library.setFileName(path);
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return nullptr;
    }
    auto start = reinterpret_cast<QuenmarAppStartFn>(m_library.resolve(QUENMAR_APP_ENTRY_SYMBOL));
    if (!start) {
        m_error = QStringLiteral("the application library has no entry point");
        return nullptr;
    }
    QQuickItem *root = start(engine, messenger);
    if (!root)
        m_error = QStringLiteral("the application library did not start");
    return root;
}

} // namespace quenmar::host
