#pragma once

// The kit's items of a window's top layer (its content item), below their QML: the sheet host.
//
// A sheet host stands in the layer from the moment it opens until it has faded out, and is
// `done` from the moment it closes; C++ that must know whether a sheet covers the window asks
// here.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

class QzSheetHostBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // True from the moment the sheet closes (while it fades out and after).
    Q_PROPERTY(bool done READ isDone WRITE setDone NOTIFY doneChanged)

public:
    using QQuickItem::QQuickItem;

    bool isDone() const { return m_done; }
    void setDone(bool done);

    // Whether a sheet that has not closed stands in `layer` (a window's content item).
    static bool openIn(const QQuickItem *layer);

Q_SIGNALS:
    void doneChanged();

private:
    bool m_done = false;
};

} // namespace quenmar::ui
