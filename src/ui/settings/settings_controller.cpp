#include "ui/settings/settings_controller.h"

#include "core/crypto/device.h"
#include "core/errors/errors.h"
#include "ui/logic/passkey_label.h"
#include "ui/settings/account_forms.h"
#include "ui/settings/security_models.h"
#include "ui/settings/settings_tasks.h"
#include "ui/settings/telegram_updates_models.h"
#include "ui/signin/sign_in_controllers.h"

namespace quenmar::ui {

using settings_tasks::deliver;

namespace {

const QString kLogin = QStringLiteral("/login");

bool isLastCredential(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e.error() == QLatin1String("last_credential");
    } catch (...) {
        return false;
    }
}

void ignore(const std::exception_ptr &) {}

} // namespace

// ---- push ------------------------------------------------------------------------------------

PushToggleModel::PushToggleModel(std::shared_ptr<PushRegistrar> push, QObject *parent)
    : ViewModel(parent), m_push(std::move(push))
{
}

void PushToggleModel::show(bool value, bool ready)
{
    if (value == m_value && ready == m_ready)
        return;
    m_value = value;
    m_ready = ready;
    Q_EMIT changed();
}

void PushToggleModel::load()
{
    deliver(
        QPointer<PushToggleModel>(this), m_push->enabled(), [this](bool on) { show(on, true); }, ignore);
}

void PushToggleModel::change(bool on)
{
    if (!m_ready)
        return;
    show(on, true);
    auto store = [](std::shared_ptr<PushRegistrar> push, bool on) -> QCoro::Task<bool> {
        try {
            co_await push->setEnabled(on);
            co_return on;
        } catch (...) {
        }
        // The choice may not have been stored: show what is.
        try {
            co_return co_await push->enabled();
        } catch (...) {
            co_return !on;
        }
    };
    deliver(
        QPointer<PushToggleModel>(this), store(m_push, on), [this](bool shown) { show(shown, true); }, ignore);
}

// ---- theme -----------------------------------------------------------------------------------

ThemeRowModel::ThemeRowModel(std::shared_ptr<ThemePrefNotifier> theme, QObject *parent)
    : ViewModel(parent), m_theme(std::move(theme))
{
    if (m_theme)
        connect(m_theme.get(), &ThemePrefNotifier::stateChanged, this, &ThemeRowModel::selectedChanged);
}

QStringList ThemeRowModel::tabs()
{
    return {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};
}

int ThemeRowModel::selected() const
{
    if (!m_theme)
        return 0;
    switch (m_theme->state()) {
    case ThemeMode::System:
        return 0;
    case ThemeMode::Light:
        return 1;
    case ThemeMode::Dark:
        return 2;
    }
    return 0;
}

void ThemeRowModel::choose(int index)
{
    static constexpr ThemeMode kModes[] = {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark};
    if (!m_theme || index < 0 || index > 2)
        return;
    // The mode applies at once; a failed write keeps it for this run.
    deliver(
        QPointer<ThemeRowModel>(this), m_theme->set(kModes[index]), [] {}, ignore);
}

// ---- this device -----------------------------------------------------------------------------

ThisDeviceModel::ThisDeviceModel(std::shared_ptr<KeyValueStore> store, QObject *parent)
    : ViewModel(parent), m_store(std::move(store))
{
}

void ThisDeviceModel::load()
{
    if (!m_command.isEmpty())
        return;
    act(
        [store = m_store]() -> QCoro::Task<QString> {
            const crypto::Device device = co_await crypto::loadOrCreateDevice(*store);
            co_return QStringLiteral("riduvazo enroll ") + QString::fromLatin1(device.pub.toBase64());
        },
        [this](QString command) {
            m_command = std::move(command);
            Q_EMIT commandChanged();
        });
}

// ---- the screen ------------------------------------------------------------------------------

QString SettingsController::loadPasskeysFailed()
{
    return QStringLiteral("Could not load passkeys.");
}

QString SettingsController::onlyPasskey()
{
    return QStringLiteral("Can't remove your only passkey");
}

QString SettingsController::emailChangedToast()
{
    return QStringLiteral("Email changed.");
}

QString SettingsController::passwordChangedToast()
{
    return QStringLiteral("Password changed \u2014 other sessions signed out.");
}

SettingsController::SettingsController(SettingsServices services, QObject *parent)
    : ViewModel(parent), m_services(std::move(services)),
      m_passkeyRows(new KeyedListModel({QByteArrayLiteral("label")}, this)),
      m_push(new PushToggleModel(m_services.push, this)), m_theme(new ThemeRowModel(m_services.theme, this)),
      m_thisDevice(new ThisDeviceModel(m_services.store, this)), m_recovery(new RecoveryModel(m_services.api, this)),
      m_sessions(new SessionsModel(m_services.api, *m_services.clock, this)),
      m_telegram(new TelegramModel(m_services.api, m_services.urls, this)),
      m_updates(new UpdatesModel(m_services.updater, this))
{
}

SettingsController::~SettingsController() = default;

void SettingsController::start()
{
    if (m_started)
        return;
    m_started = true;
    loadEmail();
    loadCredentials();
}

void SettingsController::loadEmail()
{
    const auto done = [this](std::optional<QString> email) {
        m_email = std::move(email);
        m_emailLoading = false;
        Q_EMIT emailChanged();
    };
    deliver(
        QPointer<SettingsController>(this), m_services.api->me(), [done](QString email) { done(email); },
        [done](const std::exception_ptr &) { done(std::nullopt); });
}

int SettingsController::passkeysView() const
{
    if (m_passkeysLoading)
        return PasskeysLoading;
    if (m_passkeysError)
        return PasskeysError;
    return m_passkeys.isEmpty() ? PasskeysEmpty : PasskeysList;
}

void SettingsController::loadCredentials()
{
    m_passkeysLoading = true;
    m_passkeysError.reset();
    Q_EMIT passkeysChanged();
    deliver(
        QPointer<SettingsController>(this), m_services.api->credentials(),
        [this](QList<Credential> list) {
            m_passkeys = std::move(list);
            QList<KeyedListModel::Row> rows;
            rows.reserve(m_passkeys.size());
            for (const Credential &c : std::as_const(m_passkeys))
                rows.append({c.id, {c.label.isEmpty() ? c.id : c.label}});
            m_passkeyRows->setRows(std::move(rows));
            m_passkeysLoading = false;
            Q_EMIT passkeysChanged();
        },
        [this](const std::exception_ptr &) {
            m_passkeysError = loadPasskeysFailed();
            m_passkeysLoading = false;
            Q_EMIT passkeysChanged();
        });
}

void SettingsController::addThisDevicePasskey()
{
    if (m_adding || m_newCodes)
        return;
    m_adding = true;
    m_addError.reset();
    Q_EMIT addChanged();
    const QString label = passkeyLabel(*m_services.clock, m_services.zone);
    deliver(
        QPointer<SettingsController>(this), m_services.auth->registerThisDevicePasskey(label),
        [this](std::optional<QStringList> codes) {
            m_adding = false;
            if (codes && !codes->isEmpty())
                m_newCodes = std::move(codes);
            Q_EMIT addChanged();
            loadCredentials();
        },
        [this](const std::exception_ptr &failure) {
            m_adding = false;
            m_addError = humanError(failure);
            Q_EMIT addChanged();
        });
}

void SettingsController::deleteCredential(const QString &id)
{
    deliver(
        QPointer<SettingsController>(this), m_services.api->deleteCredential(id), [this] { loadCredentials(); },
        [this](const std::exception_ptr &failure) {
            Q_EMIT toast(isLastCredential(failure) ? onlyPasskey() : humanError(failure));
        });
}

void SettingsController::dismissCodes()
{
    if (!m_newCodes)
        return;
    m_newCodes.reset();
    Q_EMIT addChanged();
}

AuthController::BeforeLogout SettingsController::beforeLogout() const
{
    return [push = m_services.push](QString oldToken) { return push->unregister(std::move(oldToken)); };
}

void SettingsController::logout()
{
    if (m_signingOut)
        return;
    m_signingOut = true;
    Q_EMIT signingOutChanged();
    async::spawn(signOutToLogin(QPointer<QObject>(this), m_services.auth, m_services.navigator, beforeLogout()),
                 async::ignoreError); // never fails
}

void SettingsController::afterAccountDeleted()
{
    auto wipe = [](QPointer<QObject> alive, std::shared_ptr<AuthController> auth, std::shared_ptr<KeyValueStore> store,
                   Navigator *navigator, AuthController::BeforeLogout before) -> QCoro::Task<> {
        try {
            co_await auth->logout(std::move(before));
        } catch (...) {
            // The token is gone from memory; the wipe below takes the stored one.
        }
        try {
            co_await store->deleteAll();
        } catch (...) {
            // The account no longer exists: whatever the store kept opens nothing.
        }
        if (alive)
            navigator->go(kLogin);
    };
    async::spawn(wipe(QPointer<QObject>(this), m_services.auth, m_services.store, m_services.navigator, beforeLogout()),
                 async::ignoreError); // never fails
}

ChangeEmailModel *SettingsController::newEmailSheet() const
{
    return new ChangeEmailModel(m_services.api, email());
}

void SettingsController::emailSheetClosed(const QVariant &result)
{
    if (result.metaType() != QMetaType::fromType<QString>())
        return;
    m_email = result.toString();
    Q_EMIT emailChanged();
    Q_EMIT toast(emailChangedToast());
}

ChangePasswordModel *SettingsController::newPasswordSheet() const
{
    return new ChangePasswordModel(m_services.api, m_services.rewrap);
}

void SettingsController::passwordSheetClosed(const QVariant &result)
{
    if (result.metaType() != QMetaType::fromType<QString>())
        return;
    const QString text = result.toString();
    Q_EMIT toast(text.isEmpty() ? passwordChangedToast() : text);
}

DeleteAccountModel *SettingsController::newDeleteSheet() const
{
    return new DeleteAccountModel(m_services.api, email());
}

void SettingsController::deleteSheetClosed(const QVariant &result)
{
    if (result.metaType() == QMetaType::fromType<bool>() && result.toBool())
        afterAccountDeleted();
}

void SettingsController::open(const QString &url) const
{
    if (m_services.urls)
        deliver(
            QPointer<const SettingsController>(this), m_services.urls->open(url), [](bool) {}, ignore);
}

void SettingsController::openDocs() const
{
    open(m_services.sites.docs);
}

void SettingsController::openSupport() const
{
    open(m_services.sites.webSite + QStringLiteral("/support"));
}

void SettingsController::openPrivacy() const
{
    open(m_services.sites.webSite + QStringLiteral("/privacy"));
}

void SettingsController::openTerms() const
{
    open(m_services.sites.webSite + QStringLiteral("/terms"));
}

} // namespace quenmar::ui
