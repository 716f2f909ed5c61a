#include "ui/kit/fleet_parts.h"

#include "core/crypto/primitives.h"
#include "core/sync/fleet.h"
#include "ui/logic/status_word.h"

#include <QMetaType>

#include <optional>
#include <utility>

namespace quenmar::ui {

namespace {

SessionStatus sessionStatusOf(int status)
{
    switch (status) {
    case QzStatus::Running:
        return SessionStatus::running;
    case QzStatus::Waiting:
        return SessionStatus::waiting;
    case QzStatus::Crashed:
        return SessionStatus::crashed;
    default:
        return SessionStatus::done;
    }
}

} // namespace

QzStatusLook QzStatusLook::of(int status, bool shell, const QzTokens &tokens)
{
    const SessionStatus s = sessionStatusOf(status);
    const StatusLook look = StatusWord::look(s, shell);
    QzStatusLook out;
    out.word = StatusWord::word(s, shell);
    out.stamp = look.stamp;
    out.filled = look.filled;
    // The stamp draws in its own colours; the dot and the word in the role's.
    out.color =
        look.role.isEmpty() ? tokens.alert() : tokens.property(look.role.toLatin1().constData()).value<QColor>();
    return out;
}

QzStaleBannerModel::QzStaleBannerModel(Clock &clock, Refresh refresh, QObject *parent)
    : ViewModel(parent), m_clock(clock), m_refresh(std::move(refresh))
{
}

QString QzStaleBannerModel::line(double atMs) const
{
    return lineAt(static_cast<int64_t>(atMs), m_clock.nowMs());
}

QString QzStaleBannerModel::lineAt(int64_t atMs, int64_t nowMs)
{
    return QStringLiteral("This may be out of date \u2014 last updated %1 ago.")
        .arg(qzAgo(atMs > 0 ? std::optional<int64_t>(atMs) : std::nullopt, nowMs));
}

bool QzStaleBannerModel::refresh()
{
    return act([refresh = m_refresh]() -> QCoro::Task<> {
        if (refresh)
            co_await refresh();
    });
}

WorkspacesUnlockRowModel::WorkspacesUnlockRowModel(std::shared_ptr<WorkspaceUnlocker> unlocker, QObject *parent)
    : ViewModel(parent), m_unlocker(std::move(unlocker))
{
}

QString WorkspacesUnlockRowModel::text(const QString &message)
{
    if (message.isEmpty())
        return QStringLiteral("Workspaces locked \u2014 tap to unlock");
    return message + QStringLiteral(" Tap to unlock.");
}

WorkspacesUnlockSheetModel *WorkspacesUnlockRowModel::newSheet() const
{
    return new WorkspacesUnlockSheetModel(m_unlocker);
}

void WorkspacesUnlockRowModel::sheetClosed(const QVariant &result)
{
    if (result.metaType() == QMetaType::fromType<bool>() && result.toBool())
        m_unlocker->reloadWorkspaces();
}

QString WorkspacesUnlockSheetModel::wrongPassword()
{
    return QStringLiteral("Wrong password");
}

QString WorkspacesUnlockSheetModel::failed()
{
    return QStringLiteral("Could not unlock \u2014 check your connection and try again");
}

WorkspacesUnlockSheetModel::WorkspacesUnlockSheetModel(std::shared_ptr<WorkspaceUnlocker> unlocker, QObject *parent)
    : ViewModel(parent), m_unlocker(std::move(unlocker))
{
}

bool WorkspacesUnlockSheetModel::attempt(const QString &password)
{
    enum class Outcome { Unlocked, Wrong, Failed };
    // The copy's characters are this model's own, so zeroing them reaches every share the
    // unlocker made of them and nothing of the view's text.
    return act(
        [unlocker = m_unlocker,
         typed = QString(password.constData(), password.size())]() mutable -> QCoro::Task<Outcome> {
            Outcome outcome = Outcome::Failed;
            try {
                outcome = co_await unlocker->unlock(typed) ? Outcome::Unlocked : Outcome::Wrong;
            } catch (...) {
                // A failed request, told apart from a wrong password by its own sentence.
            }
            crypto::wipe(typed);
            co_return outcome;
        },
        [this](Outcome outcome) {
            switch (outcome) {
            case Outcome::Unlocked:
                Q_EMIT unlocked();
                break;
            case Outcome::Wrong:
                setError(wrongPassword());
                break;
            case Outcome::Failed:
                setError(failed());
                break;
            }
        });
}

} // namespace quenmar::ui
