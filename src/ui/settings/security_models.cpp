#include "ui/settings/security_models.h"

#include "ui/logic/user_agent_text.h"
#include "ui/settings/settings_tasks.h"

namespace quenmar::ui {

using settings_tasks::deliver;

// ---- recovery codes --------------------------------------------------------------------------

RegenerateModel::RegenerateModel(std::shared_ptr<ApiClient> api, QObject *parent)
    : ViewModel(parent), m_api(std::move(api))
{
}

void RegenerateModel::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

void RegenerateModel::go()
{
    act([api = m_api, password = m_password]() { return api->regenerateRecovery(password); },
        [this](QStringList codes) { Q_EMIT generated(codes); });
}

RecoveryModel::RecoveryModel(std::shared_ptr<ApiClient> api, QObject *parent) : ViewModel(parent), m_api(std::move(api))
{
}

QString RecoveryModel::lineFor(bool loading, std::optional<int64_t> remaining)
{
    if (loading)
        return QStringLiteral("Loading\u2026");
    if (!remaining)
        return QStringLiteral("One-time codes for when you lose your passkey.");
    return QString::number(*remaining) + QStringLiteral(" of 10 codes left.");
}

void RecoveryModel::load()
{
    m_loading = true;
    Q_EMIT changed();
    deliver(
        QPointer<RecoveryModel>(this), m_api->recoveryRemaining(),
        [this](int64_t remaining) {
            m_remaining = remaining;
            m_loading = false;
            Q_EMIT changed();
        },
        [this](const std::exception_ptr &) {
            m_remaining.reset();
            m_loading = false;
            Q_EMIT changed();
        });
}

RegenerateModel *RecoveryModel::newSheet() const
{
    return new RegenerateModel(m_api);
}

void RecoveryModel::sheetClosed(const QVariant &result)
{
    const QMetaType type = result.metaType();
    if (type != QMetaType::fromType<QStringList>() && type != QMetaType::fromType<QVariantList>())
        return;
    const QStringList codes = result.toStringList();
    m_newCodes = codes;
    m_remaining = codes.size();
    Q_EMIT changed();
}

void RecoveryModel::dismissCodes()
{
    if (!m_newCodes)
        return;
    m_newCodes.reset();
    Q_EMIT changed();
}

// ---- sessions --------------------------------------------------------------------------------

QString SessionsModel::othersSignedOut()
{
    return QStringLiteral("Other sessions signed out.");
}

SessionsModel::SessionsModel(std::shared_ptr<ApiClient> api, const Clock &clock, QObject *parent)
    : ViewModel(parent), m_api(std::move(api)), m_clock(clock),
      m_rows(new KeyedListModel(
          {QByteArrayLiteral("device"), QByteArrayLiteral("current"), QByteArrayLiteral("detail")}, this))
{
}

AccountSessionRow SessionsModel::rowOf(const AccountSession &session, const Clock &clock)
{
    QStringList parts;
    const QString flag = flagEmoji(session.country);
    if (!flag.isEmpty())
        parts << flag + QLatin1Char(' ') + session.country->toUpper();
    if (session.ip && !session.ip->isEmpty())
        parts << *session.ip;
    parts << QStringLiteral("started ") + whenText(session.createdAt, clock);
    return {session.id, describeDevice(session.userAgent), session.current, parts.join(QStringLiteral("  \u00b7  "))};
}

int SessionsModel::view() const
{
    if (m_loading)
        return Loading;
    return m_error ? Failed : List;
}

void SessionsModel::load()
{
    async::spawn(reload(), async::ignoreError); // never fails: a failed request is the error strip
}

QCoro::Task<> SessionsModel::reload()
{
    QPointer<SessionsModel> self(this);
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    std::shared_ptr<ApiClient> api = m_api;
    QList<AccountSession> sessions;
    std::optional<QString> error;
    try {
        sessions = co_await api->accountSessions();
    } catch (...) {
        error = humanError(std::current_exception());
    }
    if (!self)
        co_return;
    if (!error) {
        m_sessions = std::move(sessions);
        QList<KeyedListModel::Row> rows;
        rows.reserve(m_sessions.size());
        for (const AccountSession &s : std::as_const(m_sessions)) {
            const AccountSessionRow row = rowOf(s, m_clock);
            rows.append({row.id, {row.device, row.current, row.detail}});
        }
        m_rows->setRows(std::move(rows));
    }
    m_error = std::move(error);
    m_loading = false;
    Q_EMIT changed();
}

void SessionsModel::revoke(const QString &id)
{
    auto run = [](QPointer<SessionsModel> self, std::shared_ptr<ApiClient> api, QString id) -> QCoro::Task<> {
        try {
            co_await api->revokeSession(id);
        } catch (...) {
            if (self)
                Q_EMIT self->toast(humanError(std::current_exception()));
            co_return;
        }
        if (self)
            co_await self->reload();
    };
    async::spawn(run(QPointer<SessionsModel>(this), m_api, id), async::ignoreError); // failures are toasts
}

void SessionsModel::revokeOthers()
{
    auto run = [](QPointer<SessionsModel> self, std::shared_ptr<ApiClient> api) -> QCoro::Task<> {
        try {
            co_await api->revokeOtherSessions();
        } catch (...) {
            if (self)
                Q_EMIT self->toast(humanError(std::current_exception()));
            co_return;
        }
        if (!self)
            co_return;
        co_await self->reload();
        if (self)
            Q_EMIT self->toast(othersSignedOut());
    };
    async::spawn(run(QPointer<SessionsModel>(this), m_api), async::ignoreError); // failures are toasts
}

} // namespace quenmar::ui
