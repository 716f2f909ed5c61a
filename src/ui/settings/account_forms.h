#pragma once

// The sheets of the account section and the danger zone: change the e-mail, change the
// password (then re-wrap the workspace data key under it), delete the account. Each runs its
// submit by the view-model rule (view_model.h): a submit while busy is ignored, busy and the
// error are set around the call, the error is humanError's sentence, and nothing is touched
// once the sheet is gone. A sheet closes by the signal its view turns into closing with a
// value; the settings screen's model decides what that value does (settings_controller.h).
//
// Passwords are sent as typed; the e-mail sent is trimmed. UI thread only.

#include "ui/settings/settings_services.h"
#include "ui/view_model/view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// "Change email": the new e-mail (starting with the current one) and the current password.
// Closes with the e-mail the service now holds.
class ChangeEmailModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(QString newEmail READ newEmail WRITE setNewEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)

public:
    ChangeEmailModel(std::shared_ptr<ApiClient> api, QString email, QObject *parent = nullptr);

    QString newEmail() const { return m_newEmail; }
    void setNewEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);

    Q_INVOKABLE void save();

Q_SIGNALS:
    void fieldsChanged();
    // The sheet closes with `email`.
    void saved(const QString &email);

private:
    std::shared_ptr<ApiClient> m_api;
    QString m_newEmail;
    QString m_password;
};

// "Change password", in this order: a new password under 8 UTF-16 units is refused with
// "Use at least 8 characters." and nothing is sent; the service changes the password (a
// refusal shows in the sheet and nothing else happens); then the account's data key is
// wrapped under the new password and stored with the service. That second step runs even when
// the sheet was dismissed meanwhile; its failure does not undo the change and becomes the
// sheet's result (the toast the settings screen shows), its success the empty text. The key's
// derivation runs on a worker thread; this device's own copy of the key is not touched.
class ChangePasswordModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY fieldsChanged)
    Q_PROPERTY(QString next READ next WRITE setNext NOTIFY fieldsChanged)

public:
    static constexpr int kMinPasswordLength = 8;
    static QString tooShort(); // "Use at least 8 characters."

    ChangePasswordModel(std::shared_ptr<ApiClient> api, SettingsServices::Rewrap rewrap, QObject *parent = nullptr);

    QString current() const { return m_current; }
    void setCurrent(const QString &password);
    QString next() const { return m_next; }
    void setNext(const QString &password);

    Q_INVOKABLE void save();

Q_SIGNALS:
    void fieldsChanged();
    // The sheet closes with `result`: empty, or the sentence of the failed re-wrap.
    void finished(const QString &result);

private:
    std::shared_ptr<ApiClient> m_api;
    SettingsServices::Rewrap m_rewrap;
    QString m_current;
    QString m_next;
};

// "Delete account": armed while the password field holds something and the e-mail field,
// trimmed and in lower case, equals the account's e-mail in lower case (an account e-mail that
// could not be loaded is the empty text; the service decides then). The service checks both.
class DeleteAccountModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(QString prompt READ prompt CONSTANT)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmEmail READ confirmEmail WRITE setConfirmEmail NOTIFY fieldsChanged)
    Q_PROPERTY(bool armed READ armed NOTIFY fieldsChanged)

public:
    DeleteAccountModel(std::shared_ptr<ApiClient> api, QString email, QObject *parent = nullptr);

    static bool isArmed(const QString &accountEmail, const QString &password, const QString &typedEmail);

    // "Type <e-mail> and your password to confirm. This is permanent."
    QString prompt() const;
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString confirmEmail() const { return m_confirmEmail; }
    void setConfirmEmail(const QString &email);
    bool armed() const { return isArmed(m_email, m_password, m_confirmEmail); }

    // Ignored unless armed and idle.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void fieldsChanged();
    // The service deleted the account: the sheet closes with true.
    void deleted();

private:
    std::shared_ptr<ApiClient> m_api;
    QString m_email;
    QString m_password;
    QString m_confirmEmail;
};

} // namespace quenmar::ui
