#pragma once

#include <QString>

namespace quenmar::host {

// The application's badge on the dock or panel.
class DockBadge
{
public:
    virtual ~DockBadge() = default;
    virtual void setLabel(const QString &label) = 0;
    virtual void clear() = 0;
};

// The badge through the launcher-entry D-Bus signal that Linux docks and panels read
// (com.canonical.Unity.LauncherEntry). It carries a count only: a label that is a whole
// number shows as that count; any other label clears the badge.
class LauncherEntryBadge final : public DockBadge
{
public:
    explicit LauncherEntryBadge(QString desktopId = QStringLiteral("quenmar.desktop"));
    void setLabel(const QString &label) override;
    void clear() override;

    static QString objectPath(const QString &desktopId);

private:
    void emitUpdate(qint64 count, bool visible);
    QString m_desktopId;
};

} // namespace quenmar::host
