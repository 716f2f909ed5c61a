#pragma once

#include <QLibrary>
#include <QString>

class QQmlEngine;
class QQuickItem;

namespace quenmar::channels {
class BinaryMessenger;
}

namespace quenmar::host {

// Loads the application library at run time and starts it through its entry point.
class AppLoader final
{
public:
    // The library beside the program, unless QUENMAR_APP_LIBRARY names another.
    static QString defaultLibraryPath();

    QQuickItem *load(const QString &path, QQmlEngine *engine, channels::BinaryMessenger *messenger);
    QString errorString() const { return m_error; }

private:
    QLibrary m_library;
    QString m_error;
};

} // namespace quenmar::host
