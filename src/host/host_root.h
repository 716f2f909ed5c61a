#pragma once

// Below HostRoot, the host's frame around the application: the item the application's root
// view fills (`contentArea`) and the notice dialog, which shows when asked (noticeRequested).

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenmar::host {

class HostRootBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *contentArea READ contentArea WRITE setContentArea NOTIFY contentAreaChanged)

public:
    using QQuickItem::QQuickItem;

    QQuickItem *contentArea() const { return m_contentArea; }
    void setContentArea(QQuickItem *area);

    // Shows the outcome of an update check in the notice dialog.
    void showNotice(const QString &text) { Q_EMIT noticeRequested(text); }

Q_SIGNALS:
    void contentAreaChanged();
    void noticeRequested(const QString &text);

private:
    QPointer<QQuickItem> m_contentArea;
};

} // namespace quenmar::host
