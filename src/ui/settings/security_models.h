#pragma once

// The security sections of the settings screen: how many recovery codes are left (and ten new
// ones, shown once), and the account's signed-in sessions with their revocation. Each loads
// when started; after every wait it checks that it still exists. UI thread only.

#include "core/api/records.h"
#include "ui/settings/settings_services.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quenmar::ui {

// The sheet "New recovery codes": the account password; closes with the service's new codes.
class RegenerateModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the recovery section's model.")
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    explicit RegenerateModel(std::shared_ptr<ApiClient> api, QObject *parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString &password);
    // Ignored while busy.
    Q_INVOKABLE void go();

Q_SIGNALS:
    void passwordChanged();
    void generated(const QStringList &codes);

private:
    std::shared_ptr<ApiClient> m_api;
    QString m_password;
};

// "Recovery codes": the count left, and the codes of a regeneration until "Done" (kept only
// here, never stored).
class RecoveryModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QStringList newCodes READ newCodes NOTIFY changed)
    Q_PROPERTY(QString newCodesText READ newCodesText NOTIFY changed)

public:
    explicit RecoveryModel(std::shared_ptr<ApiClient> api, QObject *parent = nullptr);

    // "Loading…", "<n> of 10 codes left.", or, when the count is unknown, the explanation.
    static QString lineFor(bool loading, std::optional<int64_t> remaining);
    QString line() const { return lineFor(m_loading, m_remaining); }
    QStringList newCodes() const { return m_newCodes.value_or(QStringList()); }
    QString newCodesText() const { return newCodes().join(QLatin1Char('\n')); }

    Q_INVOKABLE void load();
    Q_INVOKABLE quenmar::ui::RegenerateModel *newSheet() const;
    // A list of codes shows them and counts them; anything else (a dismissed sheet) does
    // nothing.
    Q_INVOKABLE void sheetClosed(const QVariant &result);
    // "Done": the codes go, the count stays.
    Q_INVOKABLE void dismissCodes();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<ApiClient> m_api;
    bool m_loading = true;
    std::optional<int64_t> m_remaining;
    std::optional<QStringList> m_newCodes;
};

// One signed-in session as the list shows it.
struct AccountSessionRow
{
    QString id;
    QString device; // describeDevice
    bool current = false;
    QString detail; // flag and country, IP address and "started <age>", joined by "  ·  "
};

// "Active sessions": the list in the service's order, one revocation at a time or all but this
// one (after the view's confirmation), each followed by a reload. Failures of a revocation are
// toasts; a failed load is the error strip with Retry.
class SessionsModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(int view READ view NOTIFY changed)
    // One row per session, keyed by the session's id: device, current (this one) and detail.
    // The rows follow each load; a failed load keeps the last list.
    Q_PROPERTY(quenmar::ui::KeyedListModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(bool canRevokeOthers READ canRevokeOthers NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    enum View { Loading, Failed, List };
    Q_ENUM(View)

    static QString othersSignedOut(); // "Other sessions signed out."

    SessionsModel(std::shared_ptr<ApiClient> api, const Clock &clock, QObject *parent = nullptr);

    static AccountSessionRow rowOf(const AccountSession &session, const Clock &clock);

    int view() const;
    KeyedListModel *rows() const { return m_rows; }
    QString loadError() const { return m_error.value_or(QString()); }
    // "Sign out other sessions" needs at least two sessions, this one included.
    bool canRevokeOthers() const { return m_sessions.size() >= 2; }
    bool empty() const { return m_sessions.isEmpty(); }

    // The first load and Retry.
    Q_INVOKABLE void load();
    // "Revoke": no confirmation.
    Q_INVOKABLE void revoke(const QString &id);
    // "Sign them out", once confirmed.
    Q_INVOKABLE void revokeOthers();

Q_SIGNALS:
    void changed();
    void toast(const QString &message);

private:
    // One load of the list; awaited by the revocations before their toast.
    QCoro::Task<> reload();

    std::shared_ptr<ApiClient> m_api;
    const Clock &m_clock;
    QList<AccountSession> m_sessions;
    KeyedListModel *m_rows;
    bool m_loading = true;
    std::optional<QString> m_error;
};

} // namespace quenmar::ui
