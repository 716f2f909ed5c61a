#include "ui/shell/shell_view_model.h"

#include "ui/signin/sign_in_controllers.h"

namespace quenmar::ui {

ShellViewModel::ShellViewModel(std::shared_ptr<AuthController> auth, Navigator &navigator,
                               AuthController::BeforeLogout beforeLogout, MakeSettings makeSettings, QObject *parent)
    : ViewModel(parent),
      m_auth(std::move(auth)),
      m_navigator(navigator),
      m_beforeLogout(std::move(beforeLogout)),
      m_makeSettings(std::move(makeSettings))
{
}

ShellViewModel::~ShellViewModel()
{
    // The settings page may be torn down after this model; its model goes once the page has.
    if (m_settings)
        m_settings->deleteLater();
}

SettingsController *ShellViewModel::settings() const
{
    return m_query.place == QStringLiteral("settings") && !m_query.open ? m_settings : nullptr;
}

void ShellViewModel::setQuery(const DeskQuery &query)
{
    if (query == m_query)
        return;
    m_query = query;
    if (!m_settings && m_makeSettings && query.place == QStringLiteral("settings") && !query.open) {
        if (std::unique_ptr<SettingsController> made = m_makeSettings()) {
            m_settings = made.release();
        }
    }
    Q_EMIT queryChanged();
}

QString ShellViewModel::summary() const
{
    QStringList parts;
    const auto add = [&](const char *key, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            parts << QString::fromLatin1(key) + QLatin1Char(' ') + *value;
    };
    add("open", m_query.open);
    add("place", m_query.place);
    add("dock", m_query.dock);
    return parts.join(QStringLiteral(" \u00b7 "));
}

void ShellViewModel::signOut()
{
    if (m_signingOut)
        return;
    m_signingOut = true;
    signOutToLogin(QPointer<QObject>(this), m_auth, &m_navigator, m_beforeLogout);
}

} // namespace quenmar::ui
