#include "ui/view_model/view_model.h"

namespace quenmar::ui {

ViewModel::ViewModel(QObject *parent) : QObject(parent) {}

ViewModel::~ViewModel()
{
    endWatches();
}

void ViewModel::clearError()
{
    setError(QString());
}

void ViewModel::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void ViewModel::endWatches()
{
    while (!m_watches.empty())
        m_watches.pop_back();
}

void ViewModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

} // namespace quenmar::ui
