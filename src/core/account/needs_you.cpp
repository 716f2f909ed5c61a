#include "core/account/needs_you.h"

#include <QStringList>

namespace quenmar {

QString joinedSessionId(const QString &machineId, const QString &sessionId)
{
    return machineId + QLatin1Char('|') + sessionId;
}

std::optional<std::pair<QString, QString>> splitSessionId(const QString &joined)
{
    const QStringList parts = joined.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return std::nullopt;
    return std::make_pair(parts.at(0), parts.at(1));
}

QString NeedsYou::title() const
{
    if (machineLabel && !machineLabel->isEmpty())
        return *machineLabel + QStringLiteral(" \u00b7 ") + name + QStringLiteral(" needs you");
    return name + QStringLiteral(" needs you");
}

} // namespace quenmar
