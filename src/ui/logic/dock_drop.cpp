#include "ui/logic/dock_drop.h"

namespace quenmar {

QString droppedName(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QString trimmed = path.left(end);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString unreadableDropMessage(const QString &name)
{
    return QStringLiteral("Could not read ") + name + u'.';
}

DockDropCheck dockDropCheck(const QString &name, const std::optional<DroppedFacts> &facts)
{
    if (!facts)
        return {DockDropVerdict::stop, unreadableDropMessage(name)};
    if (facts->isDir)
        return {DockDropVerdict::skip, name + QStringLiteral(" is a folder")};
    if (facts->size > kDockUploadLimit)
        return {DockDropVerdict::skip, name + QStringLiteral(": too large to upload (max 200 MiB)")};
    return {DockDropVerdict::upload, {}};
}

} // namespace quenmar
