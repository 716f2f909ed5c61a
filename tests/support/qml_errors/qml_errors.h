#pragma once

// The faults of the project's own QML in what a program printed: a TypeError, "Cannot read
// property", "is not a function", a binding loop, or an object created outside the graphics
// scene. Tests that run the whole program fail on any of them.

#include <QByteArray>
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace quenmar::testing {

// Whether one printed line reports such a fault in a file of the project's QML modules
// (a URL with "/Quenmar/" in its path). Qt's own QML files are not ours. "Created graphical
// object was not placed in the graphics scene" names no file and always counts: only a
// component created from script, without a parent, makes it.
bool isOwnQmlError(const QString &line);

// The lines of `output` that report such a fault, in order.
QStringList ownQmlErrors(const QByteArray &output);

// Collects what the process itself prints through Qt's message handler while it lives (every
// message still reaches the handler that was installed before); for tests that load the
// program in their own process. One at a time.
class QmlErrorWatch final
{
public:
    QmlErrorWatch();
    ~QmlErrorWatch();
    QmlErrorWatch(const QmlErrorWatch &) = delete;
    QmlErrorWatch &operator=(const QmlErrorWatch &) = delete;

    // The faults printed since the watch began (or since the last take()), and forgets them.
    QStringList take();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    QStringList m_errors;
};

} // namespace quenmar::testing
