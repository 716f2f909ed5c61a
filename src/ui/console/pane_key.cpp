#include "ui/console/pane_key.h"

namespace quenmar::ui {

PaneKey::PaneKey(QString machineId, QString sessionId)
{
    if (machineId.isEmpty() || sessionId.isEmpty() || machineId.contains(QLatin1Char('/'))
        || sessionId.contains(QLatin1Char('/')))
        return;
    m_machineId = std::move(machineId);
    m_sessionId = std::move(sessionId);
}

PaneKey PaneKey::parse(const QString &text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return PaneKey(text.left(slash), text.mid(slash + 1));
}

QString PaneKey::toString() const
{
    return valid() ? m_machineId + QLatin1Char('/') + m_sessionId : QString();
}

} // namespace quenmar::ui
