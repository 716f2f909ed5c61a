#pragma once

// The kit's items of a window's top layer (its content item), below their QML: the sheet host
// and the toast view.
//
// A sheet host stands in the layer from the moment it opens until it has faded out, and is
// `done` from the moment it closes; C++ that must know whether a sheet covers the window asks
// here. A window has one toast view, made the first time it shows a toast and showing that
// window's QzToastModel.

#include "ui/kit/qz_models.h"

#include <QPointer>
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

class QzToastViewBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quenmar::ui::QzToastModel *model READ model WRITE setModel NOTIFY modelChanged)

public:
    using QQuickItem::QQuickItem;

    QzToastModel *model() const { return m_model; }
    void setModel(QzToastModel *model);

    // The toast view standing in `layer`, or null.
    static QzToastViewBase *in(const QQuickItem *layer);

Q_SIGNALS:
    void modelChanged();

private:
    QPointer<QzToastModel> m_model;
};

} // namespace quenmar::ui
