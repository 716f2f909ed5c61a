#include "ui/kit/qz_top_layer.h"

#include <algorithm>

namespace quenmar::ui {

void QzSheetHostBase::setDone(bool done)
{
    if (m_done == done)
        return;
    m_done = done;
    Q_EMIT doneChanged();
}

bool QzSheetHostBase::openIn(const QQuickItem *layer)
{
    if (!layer)
        return false;
    const QList<QQuickItem *> children = layer->childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem *child) {
        const auto *host = qobject_cast<const QzSheetHostBase *>(child);
        return host && !host->isDone();
    });
}

void QzToastViewBase::setModel(QzToastModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

QzToastViewBase *QzToastViewBase::in(const QQuickItem *layer)
{
    if (!layer)
        return nullptr;
    for (QQuickItem *child : layer->childItems()) {
        if (auto *view = qobject_cast<QzToastViewBase *>(child))
            return view;
    }
    return nullptr;
}

} // namespace quenmar::ui
