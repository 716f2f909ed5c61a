#pragma once

// The view models of the settings screen: the screen's own state (the account e-mail, the
// passkeys, adding this computer as a passkey, signing out, deleting the account) and the small
// rows it places itself (push notifications, theme, this device's enrolment command). The
// sections with their own data (account sheets, recovery codes, sessions, Telegram, updates)
// have their models in account_forms.h, security_models.h and telegram_updates_models.h; the
// screen's model owns one of each, made with it.
//
// Every load and action checks, after each wait, that its model still exists; one that is gone
// changes nothing, shows nothing and navigates nowhere. Toasts are asked for with `toast`; the
// view shows them. UI thread only.

#include "core/api/records.h"
#include "ui/settings/account_forms.h"
#include "ui/settings/security_models.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/telegram_updates_models.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quenmar::ui {

// "Push notifications": on and not yet usable until the stored choice is read; a change shows
// at once and is stored (registering or unregistering this device's push token). When storing
// it fails, the switch shows the choice read again from the store.
class PushToggleModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(bool value READ value NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)

public:
    explicit PushToggleModel(std::shared_ptr<PushRegistrar> push, QObject *parent = nullptr);

    bool value() const { return m_value; }
    bool ready() const { return m_ready; }

    // Reads the stored choice; a failed read leaves the switch on and unusable.
    Q_INVOKABLE void load();
    // Does nothing until the choice has been read.
    Q_INVOKABLE void change(bool on);

Q_SIGNALS:
    void changed();

private:
    void show(bool value, bool ready);

    std::shared_ptr<PushRegistrar> m_push;
    bool m_value = true;
    bool m_ready = false;
};

// The theme strip: "System", "Light", "Dark". It follows the preference wherever it changes.
class ThemeRowModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)
    Q_PROPERTY(int selected READ selected NOTIFY selectedChanged)

public:
    explicit ThemeRowModel(std::shared_ptr<ThemePrefNotifier> theme, QObject *parent = nullptr);

    static QStringList tabs();
    int selected() const;
    // Applies and stores mode `index` (0 system, 1 light, 2 dark); other indexes do nothing.
    Q_INVOKABLE void choose(int index);

Q_SIGNALS:
    void selectedChanged();

private:
    std::shared_ptr<ThemePrefNotifier> m_theme;
};

// "This device": the command that enrols this computer on a machine, "riduvazo enroll " and the
// device's public key in standard base64. Loading creates and stores the device key when there
// is none. While the key cannot be read (a damaged one, a locked store) the section keeps its
// spinner; the next time the section is built it reads the key again.
class ThisDeviceModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(QString command READ command NOTIFY commandChanged)

public:
    explicit ThisDeviceModel(std::shared_ptr<KeyValueStore> store, QObject *parent = nullptr);

    // Empty until the key is read.
    QString command() const { return m_command; }
    // Reads (or creates) the key; the section calls it each time it is built.
    Q_INVOKABLE void load();

Q_SIGNALS:
    void commandChanged();

private:
    std::shared_ptr<KeyValueStore> m_store;
    QString m_command;
};

class SettingsController : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to SettingsScreen.")
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(QString emailText READ emailText NOTIFY emailChanged)
    Q_PROPERTY(bool emailLoading READ emailLoading NOTIFY emailChanged)
    Q_PROPERTY(int passkeysView READ passkeysView NOTIFY passkeysChanged)
    // One row per passkey, keyed by its id: its label (the id when the label is empty). The
    // rows follow each load; a failed load keeps the last list.
    Q_PROPERTY(quenmar::ui::KeyedListModel *passkeys READ passkeys CONSTANT)
    Q_PROPERTY(QString passkeysError READ passkeysError NOTIFY passkeysChanged)
    Q_PROPERTY(bool addingThisDevice READ addingThisDevice NOTIFY addChanged)
    Q_PROPERTY(QString addError READ addError NOTIFY addChanged)
    Q_PROPERTY(QStringList newCodes READ newCodes NOTIFY addChanged)
    Q_PROPERTY(QString newCodesText READ newCodesText NOTIFY addChanged)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
    Q_PROPERTY(QString webConsole READ webConsole CONSTANT)
    Q_PROPERTY(quenmar::ui::PushToggleModel *push READ push CONSTANT)
    Q_PROPERTY(quenmar::ui::ThemeRowModel *theme READ theme CONSTANT)
    Q_PROPERTY(quenmar::ui::ThisDeviceModel *thisDevice READ thisDevice CONSTANT)
    Q_PROPERTY(quenmar::ui::RecoveryModel *recovery READ recovery CONSTANT)
    Q_PROPERTY(quenmar::ui::SessionsModel *sessions READ sessions CONSTANT)
    Q_PROPERTY(quenmar::ui::TelegramModel *telegram READ telegram CONSTANT)
    Q_PROPERTY(quenmar::ui::UpdatesModel *updates READ updates CONSTANT)

public:
    // What the passkey block shows.
    enum PasskeysView { PasskeysLoading, PasskeysError, PasskeysEmpty, PasskeysList };
    Q_ENUM(PasskeysView)

    static QString loadPasskeysFailed();   // "Could not load passkeys."
    static QString onlyPasskey();          // "Can't remove your only passkey"
    static QString emailChangedToast();    // "Email changed."
    static QString passwordChangedToast(); // "Password changed — other sessions signed out."

    explicit SettingsController(SettingsServices services, QObject *parent = nullptr);
    ~SettingsController() override;

    // The account e-mail; empty while unknown.
    QString email() const { return m_email.value_or(QString()); }
    // The e-mail, or "—" when it could not be loaded.
    QString emailText() const { return m_email.value_or(QStringLiteral("\u2014")); }
    bool emailLoading() const { return m_emailLoading; }
    int passkeysView() const;
    KeyedListModel *passkeys() const { return m_passkeyRows; }
    QString passkeysError() const { return m_passkeysError.value_or(QString()); }
    bool addingThisDevice() const { return m_adding; }
    QString addError() const { return m_addError.value_or(QString()); }
    QStringList newCodes() const { return m_newCodes.value_or(QStringList()); }
    QString newCodesText() const { return newCodes().join(QLatin1Char('\n')); }
    bool signingOut() const { return m_signingOut; }
    QString webConsole() const { return m_services.sites.webConsole; }

    PushToggleModel *push() const { return m_push; }
    ThemeRowModel *theme() const { return m_theme; }
    ThisDeviceModel *thisDevice() const { return m_thisDevice; }
    RecoveryModel *recovery() const { return m_recovery; }
    SessionsModel *sessions() const { return m_sessions; }
    TelegramModel *telegram() const { return m_telegram; }
    UpdatesModel *updates() const { return m_updates; }

    // Starts the screen's own loads, the e-mail and the passkeys, once (later calls do
    // nothing). Each section and row loads its own data when its view is built.
    Q_INVOKABLE void start();
    // The passkey error strip's Retry.
    Q_INVOKABLE void loadCredentials();
    // "Add this computer as a passkey": ignored while one runs.
    Q_INVOKABLE void addThisDevicePasskey();
    // "Remove passkey", at once, without a confirmation.
    Q_INVOKABLE void deleteCredential(const QString &id);
    // "Done" under the new recovery codes.
    Q_INVOKABLE void dismissCodes();
    // "Log out": ignored while signing out.
    Q_INVOKABLE void logout();

    // The sheets of the account section and the danger zone: the model of a sheet about to
    // open (handed to QML, it belongs to the JavaScript engine), and what to do with the value
    // it closed with (nothing for a dismissed sheet).
    Q_INVOKABLE quenmar::ui::ChangeEmailModel *newEmailSheet() const;
    Q_INVOKABLE void emailSheetClosed(const QVariant &result);
    Q_INVOKABLE quenmar::ui::ChangePasswordModel *newPasswordSheet() const;
    Q_INVOKABLE void passwordSheetClosed(const QVariant &result);
    Q_INVOKABLE quenmar::ui::DeleteAccountModel *newDeleteSheet() const;
    Q_INVOKABLE void deleteSheetClosed(const QVariant &result);

    // The links of "Help" and "Legal".
    Q_INVOKABLE void openDocs() const;
    Q_INVOKABLE void openSupport() const;
    Q_INVOKABLE void openPrivacy() const;
    Q_INVOKABLE void openTerms() const;

Q_SIGNALS:
    void emailChanged();
    void passkeysChanged();
    void addChanged();
    void signingOutChanged();
    // A four-second message for the user.
    void toast(const QString &message);

private:
    void loadEmail();
    // After the service confirmed the deletion: sign out, wipe the whole store, "/login".
    void afterAccountDeleted();
    void open(const QString &url) const;
    AuthController::BeforeLogout beforeLogout() const;

    SettingsServices m_services;
    std::optional<QString> m_email;
    bool m_emailLoading = true;
    QList<Credential> m_passkeys;
    KeyedListModel *m_passkeyRows;
    bool m_passkeysLoading = true;
    std::optional<QString> m_passkeysError;
    bool m_adding = false;
    std::optional<QString> m_addError;
    std::optional<QStringList> m_newCodes;
    bool m_signingOut = false;
    bool m_started = false;

    PushToggleModel *m_push;
    ThemeRowModel *m_theme;
    ThisDeviceModel *m_thisDevice;
    RecoveryModel *m_recovery;
    SessionsModel *m_sessions;
    TelegramModel *m_telegram;
    UpdatesModel *m_updates;
};

} // namespace quenmar::ui
