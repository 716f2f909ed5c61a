#pragma once

// The Telegram and updates sections of the settings screen. Telegram links the account to a
// chat the service sends its notices to: "Link" asks for the chat's address and opens it (only
// an http or https address is opened), the user presses Start there and "Done" here reloads
// the status. Updates shows this build's version and drives the host's updater; it takes no
// room unless the host says updates are supported. UI thread only.

#include "core/api/records.h"
#include "ui/settings/settings_services.h"
#include "ui/view_model/view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quenmar::ui {

class TelegramModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(int action READ action NOTIFY changed)
    Q_PROPERTY(bool awaitingStart READ showDone NOTIFY changed)
    Q_PROPERTY(QString linkError READ linkError NOTIFY changed)

public:
    // What the row shows at its end.
    enum Action { NoAction, Spinner, Unlink, Link };
    Q_ENUM(Action)

    static QString unopenableLink(); // the link the service gave cannot be opened here

    TelegramModel(std::shared_ptr<ApiClient> api, std::shared_ptr<appstate::UrlOpener> urls, QObject *parent = nullptr);

    static QString statusLineFor(bool loading, const std::optional<TelegramStatus> &status);
    static Action actionFor(bool loading, const std::optional<TelegramStatus> &status, bool awaitingStart);

    QString statusLine() const { return statusLineFor(m_loading, m_status); }
    int action() const { return actionFor(m_loading, m_status, m_awaitingStart); }
    // The "Press Start in the Telegram chat, then —" row with "Done".
    bool showDone() const;
    QString linkError() const { return m_error.value_or(QString()); }

    Q_INVOKABLE void load();
    // No busy state: "Link" stays usable while the request runs.
    Q_INVOKABLE void link();
    Q_INVOKABLE void done();
    // "Unlink", once confirmed.
    Q_INVOKABLE void unlink();

Q_SIGNALS:
    void changed();

private:
    void setError(std::optional<QString> error);

    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<appstate::UrlOpener> m_urls;
    std::optional<TelegramStatus> m_status;
    bool m_loading = true;
    bool m_awaitingStart = false;
    std::optional<QString> m_error;
};

class UpdatesModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen's model.")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(bool automatic READ automatic NOTIFY changed)

public:
    explicit UpdatesModel(std::shared_ptr<AppUpdater> updater, QObject *parent = nullptr);

    // "Version " and the info's label.
    static QString versionLineFor(const UpdaterInfo &info);

    bool shown() const { return m_info && m_info->supported; }
    QString versionLine() const { return m_info ? versionLineFor(*m_info) : QString(); }
    bool automatic() const { return m_info && m_info->automatic; }

    // Asks the host once.
    Q_INVOKABLE void load();
    // "Check now": its answer is the host's to show.
    Q_INVOKABLE void check();
    // The switch moves at once; the host is told.
    Q_INVOKABLE void setAutomatic(bool on);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<AppUpdater> m_updater;
    std::optional<UpdaterInfo> m_info;
};

} // namespace quenmar::ui
