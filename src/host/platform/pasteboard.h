#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace quenmar::host {

// The general pasteboard, as the clipboard channel reads it.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;
    virtual QByteArray data(const QString &mimeType) const = 0;
    virtual QList<QUrl> urls() const = 0;
};

// The system clipboard through Qt.
class SystemPasteboard final : public Pasteboard
{
public:
    QByteArray data(const QString &mimeType) const override;
    QList<QUrl> urls() const override;
};

} // namespace quenmar::host
