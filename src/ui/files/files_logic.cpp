#include "ui/files/files_logic.h"

#include "ui/logic/remote_name.h"

#include <algorithm>

namespace quenmar::ui {

FilesBody filesBody(const files::FilesState &state, LinkState link)
{
    if (state.error)
        return FilesBody::noExchange;
    if (!state.entries)
        return link == LinkState::error ? FilesBody::unreachable : FilesBody::listing;
    return state.entries->isEmpty() ? FilesBody::empty : FilesBody::list;
}

bool filesCanWrite(const files::FilesState &state, LinkState link)
{
    return !state.error && state.entries.has_value() && link == LinkState::value;
}

QString emptyFolderLine(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("Anything an agent writes to $QUENMAR_FILES shows up here, and anything you upload here "
                              "is there for the agent to read.");
    return QStringLiteral("This folder is empty.");
}

QList<EntryAction> entryActions(const files::FileEntry &entry)
{
    QList<EntryAction> actions;
    if (!entry.dir) {
        if (files::isPreviewableImage(entry.name) && entry.size <= kMaxViewBytes)
            actions.append(EntryAction::view);
        actions.append(EntryAction::share);
    }
    actions.append({EntryAction::copyPath, EntryAction::rename, EntryAction::remove});
    return actions;
}

QString entryDetail(const files::FileEntry &entry, int64_t nowMs)
{
    QString detail = entry.dir ? QStringLiteral("folder") : files::formatSize(entry.size);
    const QString when = files::fileWhen(entry.mtime, nowMs);
    if (!when.isEmpty())
        detail += QStringLiteral(" · ") + when;
    return detail;
}

QString deleteMessage(const QString &shownName, bool dir)
{
    return shownName
        + (dir ? QStringLiteral(" and everything in it will be deleted from the machine.")
               : QStringLiteral(" will be deleted from the machine."));
}

std::optional<QString> checkedName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (!files::isValidFileName(name))
        return std::nullopt;
    return name;
}

QString uploadStamp(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1%2%3-%4%5%6")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString uploadName(const QString &picked, const QString &stamp)
{
    if (files::isValidFileName(picked))
        return picked;
    return QStringLiteral("file-") + stamp + QStringLiteral(".bin");
}

QString photoName(const QString &stamp)
{
    return QStringLiteral("photo-") + stamp + QStringLiteral(".jpg");
}

QString overCapMessage(const QString &shownName)
{
    return QStringLiteral("Could not upload that — ") + shownName + QStringLiteral(" is over 200 MiB.");
}

QList<Crumb> crumbsFor(const QString &path)
{
    QList<Crumb> crumbs{{QStringLiteral("files"), QString(), path.isEmpty()}};
    if (path.isEmpty())
        return crumbs;
    const QStringList segments = path.split(QLatin1Char('/'));
    QString sofar;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        sofar = files::joinPath(sofar, segments.at(i));
        crumbs.append({shownName(segments.at(i)), sofar, i == segments.size() - 1});
    }
    return crumbs;
}

TransfersPanel transfersPanel(const QList<files::Transfer> &transfers)
{
    TransfersPanel panel;
    panel.clearable = std::any_of(transfers.begin(), transfers.end(),
                                  [](const files::Transfer &t) { return t.state != files::TransferState::active; });
    for (qsizetype i = std::max<qsizetype>(0, transfers.size() - 3); i < transfers.size(); ++i) {
        const files::Transfer &t = transfers.at(i);
        TransferRow row;
        row.id = t.id;
        const QString name = shownName(files::baseName(t.path));
        switch (t.state) {
        case files::TransferState::failed:
            row.icon = TransferRow::Icon::failed;
            row.failed = true;
            row.text = name + QStringLiteral(" — ")
                + shownName(t.message && !t.message->isEmpty() ? *t.message : QStringLiteral("failed"));
            break;
        case files::TransferState::done:
            row.icon = TransferRow::Icon::done;
            row.text = name;
            break;
        case files::TransferState::active:
            row.icon = t.upload ? TransferRow::Icon::up : TransferRow::Icon::down;
            row.text = name;
            row.active = true;
            row.progress = t.total > 0 ? std::clamp(double(t.done) / double(t.total), 0.0, 1.0) : -1.0;
            break;
        }
        panel.rows.append(row);
    }
    return panel;
}

} // namespace quenmar::ui
