#include "host/platform/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quenmar::host {

QByteArray SystemPasteboard::data(const QString &mimeType) const
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return mime ? mime->data(mimeType) : QByteArray();
}

QList<QUrl> SystemPasteboard::urls() const
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    return (mime && mime->hasUrls()) ? mime->urls() : QList<QUrl>();
}

} // namespace quenmar::host
