#include "ui/settings/telegram_updates_models.h"

#include "core/errors/errors.h"
#include "ui/settings/settings_tasks.h"

namespace quenmar::ui {

using settings_tasks::deliver;

namespace {

void ignore(const std::exception_ptr &) {}

} // namespace

// ---- Telegram --------------------------------------------------------------------------------

QString TelegramModel::unopenableLink()
{
    return QStringLiteral("The service sent a chat address that cannot be opened.");
}

TelegramModel::TelegramModel(std::shared_ptr<ApiClient> api, std::shared_ptr<appstate::UrlOpener> urls, QObject *parent)
    : ViewModel(parent), m_api(std::move(api)), m_urls(std::move(urls))
{
}

QString TelegramModel::statusLineFor(bool loading, const std::optional<TelegramStatus> &status)
{
    if (loading)
        return QStringLiteral("Loading\u2026");
    if (status && !status->configured)
        return QStringLiteral("Not configured on this deployment yet.");
    if (status && status->linked)
        return QStringLiteral("Linked \u2014 pings land in your chat.");
    return QStringLiteral("Pings in a chat \u2014 any phone, no app install.");
}

TelegramModel::Action TelegramModel::actionFor(bool loading, const std::optional<TelegramStatus> &status,
                                               bool awaitingStart)
{
    if (loading)
        return Spinner;
    if (!status || !status->configured)
        return NoAction;
    if (status->linked)
        return Unlink;
    return awaitingStart ? NoAction : Link;
}

bool TelegramModel::showDone() const
{
    return m_awaitingStart && m_status && m_status->configured && !m_status->linked;
}

void TelegramModel::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}

void TelegramModel::load()
{
    m_loading = true;
    Q_EMIT changed();
    deliver(
        QPointer<TelegramModel>(this), m_api->telegramStatus(),
        [this](TelegramStatus status) {
            m_status = status;
            m_loading = false;
            Q_EMIT changed();
        },
        [this](const std::exception_ptr &failure) {
            m_loading = false;
            setError(humanError(failure));
        });
}

void TelegramModel::link()
{
    setError(std::nullopt);
    const auto failed = [this](const std::exception_ptr &failure) { setError(humanError(failure)); };
    deliver(
        QPointer<TelegramModel>(this), m_api->telegramLink(),
        [this, failed](QString url) {
            // Only a web address goes to the browser; anything else the service sent is refused.
            if (!appstate::openableUrl(url) || !m_urls) {
                setError(unopenableLink());
                return;
            }
            deliver(
                QPointer<TelegramModel>(this), m_urls->open(url),
                [this](bool) {
                    m_awaitingStart = true;
                    Q_EMIT changed();
                },
                failed);
        },
        failed);
}

void TelegramModel::done()
{
    m_awaitingStart = false;
    load();
}

void TelegramModel::unlink()
{
    deliver(
        QPointer<TelegramModel>(this), m_api->telegramUnlink(),
        [this] {
            m_awaitingStart = false;
            m_status.reset();
            load();
        },
        [this](const std::exception_ptr &failure) { setError(humanError(failure)); });
}

// ---- updates ---------------------------------------------------------------------------------

UpdatesModel::UpdatesModel(std::shared_ptr<AppUpdater> updater, QObject *parent)
    : ViewModel(parent), m_updater(std::move(updater))
{
}

QString UpdatesModel::versionLineFor(const UpdaterInfo &info)
{
    return QStringLiteral("Version ") + info.label();
}

void UpdatesModel::load()
{
    if (!m_updater)
        return;
    deliver(
        QPointer<UpdatesModel>(this), m_updater->info(),
        [this](UpdaterInfo info) {
            m_info = std::move(info);
            Q_EMIT changed();
        },
        ignore);
}

void UpdatesModel::check()
{
    if (m_updater)
        deliver(
            QPointer<UpdatesModel>(this), m_updater->check(), [](bool) {}, ignore);
}

void UpdatesModel::setAutomatic(bool on)
{
    if (!m_info || !m_updater)
        return;
    m_info->automatic = on;
    Q_EMIT changed();
    deliver(
        QPointer<UpdatesModel>(this), m_updater->setAutomatic(on), [] {}, ignore);
}

} // namespace quenmar::ui
