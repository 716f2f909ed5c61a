#include "ui/signin/sign_in_controllers.h"

#include "core/async/spawn.h"
#include "core/errors/errors.h"
#include "ui/logic/passkey_label.h"

namespace quenmar::ui {

namespace {

const QString kLogin = QStringLiteral("/login");
const QString kEnroll = QStringLiteral("/enroll");
const QString kRecovery = QStringLiteral("/recovery");
const QString kMachines = QStringLiteral("/machines");

// The service rejected the stored token: the API client has started the sign-out hook, which
// ends on "/login".
bool tokenRejected(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        return e.status() == 401 && e.error() == QLatin1String("unauthorized");
    } catch (...) {
        return false;
    }
}

// Sets a text property and tells its watchers, when it changes.
template<typename Owner>
void assign(Owner *owner, QString &field, const QString &value, void (Owner::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(owner->*changed)();
}

// Codes to show: none when the service sent none or an empty list.
QStringList shownCodes(const std::optional<QStringList> &codes)
{
    return codes.value_or(QStringList());
}

} // namespace

QCoro::Task<> signOutToLogin(QPointer<QObject> alive, std::shared_ptr<AuthController> auth, Navigator *navigator,
                             AuthController::BeforeLogout before)
{
    try {
        co_await auth->logout(std::move(before));
    } catch (...) {
        // The token is gone from memory; a store that kept it is read again only at the next
        // start, where the service refuses it.
    }
    if (alive)
        navigator->go(kLogin);
}

// ---- splash ---------------------------------------------------------------------------------

SplashDecider::SplashDecider(std::shared_ptr<AuthController> auth, Navigator &navigator, QObject *parent)
    : ViewModel(parent), m_auth(std::move(auth)), m_navigator(navigator)
{
}

void SplashDecider::start()
{
    if (m_started)
        return;
    m_started = true;
    async::spawn(resolve(QPointer<SplashDecider>(this), m_auth), async::ignoreError); // never fails
}

QCoro::Task<> SplashDecider::resolve(QPointer<SplashDecider> self, std::shared_ptr<AuthController> auth)
{
    std::optional<QString> token;
    try {
        token = co_await auth->loadToken();
    } catch (...) {
        token.reset();
    }
    if (!self)
        co_return;
    if (!token) {
        self->m_navigator.go(kLogin);
        co_return;
    }
    bool hasPasskey = true;
    try {
        hasPasskey = co_await auth->hasPasskey();
    } catch (...) {
        if (tokenRejected(std::current_exception()))
            co_return;
        hasPasskey = true;
    }
    if (self)
        self->m_navigator.go(hasPasskey ? kMachines : kEnroll);
}

// ---- sign-in --------------------------------------------------------------------------------

LoginController::LoginController(std::shared_ptr<AuthController> auth, Navigator &navigator, OpenUrl openUrl,
                                 QString webSite, QObject *parent)
    : ViewModel(parent), m_auth(std::move(auth)), m_navigator(navigator), m_openUrl(std::move(openUrl)),
      m_webSite(std::move(webSite))
{
}

void LoginController::setEmail(const QString &email)
{
    assign(this, m_email, email, &LoginController::emailChanged);
}

void LoginController::setPassword(const QString &password)
{
    assign(this, m_password, password, &LoginController::passwordChanged);
}

void LoginController::setEmailFocused(bool focused)
{
    if (m_emailFocused == focused)
        return;
    m_emailFocused = focused;
    Q_EMIT emailFocusedChanged();
}

void LoginController::submit()
{
    const QString email = m_email.trimmed();
    const QString password = m_password;
    if (m_createMode) {
        if (busy())
            return;
        if (password.size() < kMinPasswordLength) {
            setError(QStringLiteral("Use at least 8 characters."));
            return;
        }
        act([auth = m_auth, email, password]() { return auth->signup(email, password); },
            [this] { m_navigator.go(kEnroll); });
        return;
    }
    act(
        [auth = m_auth, email, password]() -> QCoro::Task<bool> {
            co_await auth->loginWithPasskey(email, password);
            co_return co_await auth->hasPasskey();
        },
        [this](bool hasPasskey) { m_navigator.go(hasPasskey ? kMachines : kEnroll); });
}

void LoginController::toggleMode()
{
    if (busy())
        return;
    m_createMode = !m_createMode;
    clearError();
    Q_EMIT createModeChanged();
}

void LoginController::useRecoveryCode()
{
    m_navigator.go(kRecovery);
}

void LoginController::openTerms()
{
    if (m_openUrl)
        m_openUrl(m_webSite + QStringLiteral("/terms"));
}

void LoginController::openPrivacy()
{
    if (m_openUrl)
        m_openUrl(m_webSite + QStringLiteral("/privacy"));
}

// ---- enrolment ------------------------------------------------------------------------------

EnrollController::EnrollController(std::shared_ptr<AuthController> auth, Navigator &navigator, PasskeyDate date,
                                   QObject *parent)
    : ViewModel(parent), m_auth(std::move(auth)), m_navigator(navigator), m_date(std::move(date))
{
}

void EnrollController::enroll()
{
    const QString label = passkeyLabel(*m_date.clock, m_date.zone);
    act([auth = m_auth, label]() { return auth->registerThisDevicePasskey(label); },
        [this](std::optional<QStringList> codes) {
            m_codes = shownCodes(codes);
            if (m_codes.isEmpty()) {
                m_navigator.go(kMachines);
                return;
            }
            Q_EMIT codesChanged();
        });
}

void EnrollController::codesSaved()
{
    m_navigator.go(kMachines);
}

void EnrollController::signOut()
{
    if (busy())
        return;
    async::spawn(signOutToLogin(QPointer<QObject>(this), m_auth, &m_navigator),
                 async::ignoreError); // never fails
}

// ---- recovery -------------------------------------------------------------------------------

RecoveryController::RecoveryController(std::shared_ptr<AuthController> auth, Navigator &navigator, PasskeyDate date,
                                       QObject *parent)
    : ViewModel(parent), m_auth(std::move(auth)), m_navigator(navigator), m_date(std::move(date))
{
}

void RecoveryController::setEmail(const QString &email)
{
    assign(this, m_email, email, &RecoveryController::emailChanged);
}

void RecoveryController::setPassword(const QString &password)
{
    assign(this, m_password, password, &RecoveryController::passwordChanged);
}

void RecoveryController::setCode(const QString &code)
{
    assign(this, m_code, code, &RecoveryController::codeChanged);
}

void RecoveryController::signIn()
{
    if (m_signedIn)
        return;
    act([auth = m_auth, email = m_email.trimmed(), password = m_password,
         code = m_code.trimmed()]() { return auth->loginWithRecovery(email, password, code); },
        [this] {
            m_signedIn = true;
            Q_EMIT signedInChanged();
        });
}

void RecoveryController::addPasskey()
{
    if (!m_signedIn || !m_codes.isEmpty())
        return;
    const QString label = passkeyLabel(*m_date.clock, m_date.zone);
    act([auth = m_auth, label]() { return auth->registerThisDevicePasskey(label); },
        [this](std::optional<QStringList> codes) {
            m_codes = shownCodes(codes);
            if (!m_codes.isEmpty())
                Q_EMIT codesChanged();
        });
}

void RecoveryController::finish()
{
    m_navigator.go(kMachines);
}

void RecoveryController::back()
{
    m_navigator.go(kLogin);
}

} // namespace quenmar::ui
