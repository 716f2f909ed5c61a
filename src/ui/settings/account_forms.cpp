#include "ui/settings/account_forms.h"

namespace quenmar::ui {

namespace {

// Sets a text field and tells its watchers, when it changes.
template<typename Owner>
void assign(Owner *owner, QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT owner->fieldsChanged();
}

} // namespace

// ---- e-mail ----------------------------------------------------------------------------------

ChangeEmailModel::ChangeEmailModel(std::shared_ptr<ApiClient> api, QString email, QObject *parent)
    : ViewModel(parent), m_api(std::move(api)), m_newEmail(std::move(email))
{
}

void ChangeEmailModel::setNewEmail(const QString &email)
{
    assign(this, m_newEmail, email);
}

void ChangeEmailModel::setPassword(const QString &password)
{
    assign(this, m_password, password);
}

void ChangeEmailModel::save()
{
    act([api = m_api, password = m_password,
         email = m_newEmail.trimmed()]() { return api->changeEmail(password, email); },
        [this](QString email) { Q_EMIT saved(email); });
}

// ---- password --------------------------------------------------------------------------------

QString ChangePasswordModel::tooShort()
{
    return QStringLiteral("Use at least 8 characters.");
}

ChangePasswordModel::ChangePasswordModel(std::shared_ptr<ApiClient> api, SettingsServices::Rewrap rewrap,
                                         QObject *parent)
    : ViewModel(parent), m_api(std::move(api)), m_rewrap(std::move(rewrap))
{
}

void ChangePasswordModel::setCurrent(const QString &password)
{
    assign(this, m_current, password);
}

void ChangePasswordModel::setNext(const QString &password)
{
    assign(this, m_next, password);
}

void ChangePasswordModel::save()
{
    if (busy())
        return;
    if (m_next.size() < kMinPasswordLength) {
        setError(tooShort());
        return;
    }
    // The call outlives the sheet: once the service has taken the new password, the data key
    // must follow it whether or not anyone still looks.
    act(
        [api = m_api, rewrap = m_rewrap, current = m_current, next = m_next]() -> QCoro::Task<QString> {
            co_await api->changePassword(current, next);
            QString result;
            try {
                if (rewrap)
                    co_await rewrap(current, next);
            } catch (...) {
                result = humanError(std::current_exception());
            }
            co_return result;
        },
        [this](QString result) { Q_EMIT finished(result); });
}

// ---- deletion --------------------------------------------------------------------------------

DeleteAccountModel::DeleteAccountModel(std::shared_ptr<ApiClient> api, QString email, QObject *parent)
    : ViewModel(parent), m_api(std::move(api)), m_email(std::move(email))
{
}

bool DeleteAccountModel::isArmed(const QString &accountEmail, const QString &password, const QString &typedEmail)
{
    return !password.isEmpty() && typedEmail.trimmed().toLower() == accountEmail.toLower();
}

QString DeleteAccountModel::prompt() const
{
    return QStringLiteral("Type ") + m_email + QStringLiteral(" and your password to confirm. This is permanent.");
}

void DeleteAccountModel::setPassword(const QString &password)
{
    assign(this, m_password, password);
}

void DeleteAccountModel::setConfirmEmail(const QString &email)
{
    assign(this, m_confirmEmail, email);
}

void DeleteAccountModel::submit()
{
    if (!armed())
        return;
    act([api = m_api, password = m_password,
         confirm = m_confirmEmail.trimmed()]() { return api->deleteAccount(password, confirm); },
        [this] { Q_EMIT deleted(); });
}

} // namespace quenmar::ui
