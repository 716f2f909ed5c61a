#include "ui/logic/session_actions.h"

#include "core/agent/ask_reply.h"
#include "core/agent/chat_model.h"

namespace quenmar {

QList<SessionActionRow> sessionActionRows(const SessionActionsOffer &offer)
{
    QList<SessionActionRow> rows;
    if (offer.canFind)
        rows.append({SessionAction::find, QStringLiteral("Find in scrollback"), QStringLiteral("search"), false});
    if (offer.canDismiss) {
        rows.append({SessionAction::dismiss, QStringLiteral("Remove from list"), QStringLiteral("close"), false});
        return rows;
    }
    if (offer.canPin) {
        rows.append({SessionAction::pin, offer.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to the top"),
                     offer.pinned ? QStringLiteral("pin-filled") : QStringLiteral("pin"), false});
    }
    if (offer.canMute) {
        rows.append({SessionAction::mute, offer.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute notifications"),
                     offer.muted ? QStringLiteral("bell") : QStringLiteral("bell-off"), false});
    }
    if (offer.canMove)
        rows.append({SessionAction::move, QStringLiteral("Move to workspace"), QStringLiteral("folder"), false});
    rows.append({SessionAction::rename, QStringLiteral("Rename"), QStringLiteral("pencil"), false});
    rows.append({SessionAction::stop, QStringLiteral("Stop session"), QStringLiteral("stop-circle"), true});
    return rows;
}

std::optional<QString> renamedTo(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString crashLine(const SessionView &view)
{
    if (view.status() != SessionStatus::crashed || !view.exitCode() || *view.exitCode() == 0)
        return QString();
    return QStringLiteral("crashed, code %1").arg(*view.exitCode());
}

QString lastLinePreview(const SessionView &view)
{
    return view.last() ? chatPreview(view.last()->text) : QString();
}

QString lastLineAge(const SessionView &view, int64_t nowMs)
{
    if (!view.last() || view.last()->at <= 0)
        return QString();
    return askAge(view.last()->at, nowMs);
}

} // namespace quenmar
