#pragma once

// The view models of the start page and the sign-in screens. Each one runs its actions by the
// view-model rule (view_model.h): busy, error cleared, the call awaited, nothing touched when
// the screen is gone meanwhile, the error shown as humanError's sentence. Navigation goes
// through a Navigator (the application's router) and only while the view model lives.
//
// The services are shared with the application and kept alive by each running action, so a
// request may finish after its screen is gone. UI thread only.

#include "core/account/auth_controller.h"
#include "core/async/clock.h"
#include "ui/logic/quenmar_router.h"
#include "ui/view_model/view_model.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quenmar::ui {

// What passkey registration needs besides the controller: the clock and time zone whose local
// date labels the new passkey.
struct PasskeyDate
{
    const Clock *clock = &Clock::system();
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// Signs out (AuthController::logout with `before`), then goes to "/login" while `alive` lives,
// also when the store failed to delete the token: the session has ended in memory either way.
QCoro::Task<> signOutToLogin(QPointer<QObject> alive, std::shared_ptr<AuthController> auth, Navigator *navigator,
                             AuthController::BeforeLogout before = {});

// The start page: where the start leads. No stored token: "/login", without any request. A
// token: "/enroll" when the account has no passkey, "/machines" when it has one or the check
// failed, except a 401 "unauthorized", after which the sign-out hook takes the user to
// "/login". A store that cannot be read counts as no token.
class SplashDecider : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to SplashScreen.")

public:
    SplashDecider(std::shared_ptr<AuthController> auth, Navigator &navigator, QObject *parent = nullptr);

    // Decides; runs once, later calls do nothing.
    Q_INVOKABLE void start();

private:
    static QCoro::Task<> resolve(QPointer<SplashDecider> self, std::shared_ptr<AuthController> auth);

    std::shared_ptr<AuthController> m_auth;
    Navigator &m_navigator;
    bool m_started = false;
};

// Sign-in with e-mail, password and (when the service asks) this computer's passkey, and, in
// create mode, a new account. The e-mail is sent trimmed, the password as typed.
class LoginController : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to LoginScreen.")
    Q_PROPERTY(bool createMode READ createMode NOTIFY createModeChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    // Whether the e-mail field has the keyboard, as the screen reports it.
    Q_PROPERTY(bool emailFocused READ emailFocused WRITE setEmailFocused NOTIFY emailFocusedChanged)

public:
    // Opens a web page in the user's browser (only http and https addresses are opened).
    using OpenUrl = std::function<void(const QString &url)>;
    static constexpr int kMinPasswordLength = 8;

    LoginController(std::shared_ptr<AuthController> auth, Navigator &navigator, OpenUrl openUrl, QString webSite,
                    QObject *parent = nullptr);

    bool createMode() const { return m_createMode; }
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool emailFocused() const { return m_emailFocused; }
    void setEmailFocused(bool focused);

    // Signs in, or creates the account in create mode. A password shorter than 8 UTF-16 units
    // in create mode is refused with "Use at least 8 characters." and nothing is sent.
    Q_INVOKABLE void submit();
    // Flips between sign-in and create mode; the fields stay, the error goes.
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void useRecoveryCode();
    // The consent line's links: the web site's "/terms" and "/privacy".
    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void openPrivacy();

Q_SIGNALS:
    void createModeChanged();
    void emailChanged();
    void passwordChanged();
    void emailFocusedChanged();

private:
    std::shared_ptr<AuthController> m_auth;
    Navigator &m_navigator;
    OpenUrl m_openUrl;
    QString m_webSite;
    bool m_createMode = false;
    QString m_email;
    QString m_password;
    bool m_emailFocused = false;
};

// The first passkey of a signed-in account, and its recovery codes, shown once.
class EnrollController : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to EnrollScreen.")
    Q_PROPERTY(QStringList codes READ codes NOTIFY codesChanged)
    Q_PROPERTY(QString codesText READ codesText NOTIFY codesChanged)

public:
    EnrollController(std::shared_ptr<AuthController> auth, Navigator &navigator, PasskeyDate date = {},
                     QObject *parent = nullptr);

    // The recovery codes the registration returned; empty before.
    QStringList codes() const { return m_codes; }
    // One code a line.
    QString codesText() const { return m_codes.join(QLatin1Char('\n')); }

    // Registers this computer's passkey; goes to "/machines" when no codes came back.
    Q_INVOKABLE void enroll();
    // "I've saved them".
    Q_INVOKABLE void codesSaved();
    // Signs out (without telling anyone first) and goes to "/login".
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void codesChanged();

private:
    std::shared_ptr<AuthController> m_auth;
    Navigator &m_navigator;
    PasskeyDate m_date;
    QStringList m_codes;
};

// Sign-in with a recovery code, then the offer to add this computer as a passkey. Three steps:
// the form, "Signed in", the new codes.
class RecoveryController : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to RecoveryScreen.")
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(QStringList codes READ codes NOTIFY codesChanged)
    Q_PROPERTY(QString codesText READ codesText NOTIFY codesChanged)

public:
    RecoveryController(std::shared_ptr<AuthController> auth, Navigator &navigator, PasskeyDate date = {},
                       QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool signedIn() const { return m_signedIn; }
    QStringList codes() const { return m_codes; }
    QString codesText() const { return m_codes.join(QLatin1Char('\n')); }

    // E-mail and code trimmed, password as typed.
    Q_INVOKABLE void signIn();
    // Registers this computer's passkey; new codes are shown, none keep "Signed in".
    Q_INVOKABLE void addPasskey();
    // "Skip" and "Done".
    Q_INVOKABLE void finish();
    // "Back to sign in".
    Q_INVOKABLE void back();

Q_SIGNALS:
    void emailChanged();
    void passwordChanged();
    void codeChanged();
    void signedInChanged();
    void codesChanged();

private:
    std::shared_ptr<AuthController> m_auth;
    Navigator &m_navigator;
    PasskeyDate m_date;
    QString m_email;
    QString m_password;
    QString m_code;
    bool m_signedIn = false;
    QStringList m_codes;
};

} // namespace quenmar::ui
