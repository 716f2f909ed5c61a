#include "support/qml_errors/qml_errors.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>
#include <utility>

namespace quenmar::testing {

namespace {

QmlErrorWatch *g_watch = nullptr;

} // namespace

bool isOwnQmlError(const QString &line)
{
    if (line.contains(QLatin1String("Created graphical object was not placed in the graphics scene")))
        return true;
    static const QRegularExpression fault(
        QStringLiteral("TypeError|Cannot read property|is not a function|Binding loop detected"));
    if (!line.contains(fault))
        return false;
    // The file the message names: "qrc:/Quenmar/Console/MachineView.qml:96: TypeError: …" (or a
    // file: URL of the build's module folder). A binding loop names the file of the component.
    static const QRegularExpression ownFile(QStringLiteral("\\b(?:qrc|file):/*\\S*/Quenmar/\\S+\\.qml\\b"));
    return line.contains(ownFile);
}

QStringList ownQmlErrors(const QByteArray &output)
{
    QStringList out;
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (isOwnQmlError(line))
            out << line;
    }
    return out;
}

QmlErrorWatch::QmlErrorWatch()
{
    Q_ASSERT(!g_watch);
    g_watch = this;
    m_previous = qInstallMessageHandler(&QmlErrorWatch::handle);
}

QmlErrorWatch::~QmlErrorWatch()
{
    qInstallMessageHandler(m_previous);
    g_watch = nullptr;
}

QStringList QmlErrorWatch::take()
{
    const QMutexLocker lock(&m_mutex);
    return std::exchange(m_errors, {});
}

void QmlErrorWatch::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (QmlErrorWatch *watch = g_watch) {
        if (isOwnQmlError(message)) {
            const QMutexLocker lock(&watch->m_mutex);
            watch->m_errors << message;
        }
        if (watch->m_previous) {
            watch->m_previous(type, context, message);
            return;
        }
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace quenmar::testing
