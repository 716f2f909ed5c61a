#pragma once

// The page at "/machines" until the desktop console is built: it names what the location asks
// to show and offers "Sign out"; the settings place ("place=settings") shows the settings
// column, whose model is made when the place is first shown and kept while the page lives.

#include "core/account/auth_controller.h"
#include "core/ui_logic/desk_location.h"
#include "core/ui_logic/router.h"
#include "ui/settings/settings_controller.h"
#include "ui/view_model/view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quenmar::ui {

class ShellViewModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to DesktopShell.")
    // The location's query values; empty when absent.
    Q_PROPERTY(QString open READ open NOTIFY queryChanged)
    Q_PROPERTY(QString place READ place NOTIFY queryChanged)
    Q_PROPERTY(QString dock READ dock NOTIFY queryChanged)
    // What the location asks to show, one line: "open m1|s1 · dock files", "place pinned".
    Q_PROPERTY(QString summary READ summary NOTIFY queryChanged)
    // The settings column's model while the settings place is shown; null otherwise.
    Q_PROPERTY(quenmar::ui::SettingsController *settings READ settings NOTIFY queryChanged)
    // The same model from the first time the place is shown on, so its page is made once.
    Q_PROPERTY(quenmar::ui::SettingsController *settingsPage READ settingsPage NOTIFY queryChanged)

public:
    using MakeSettings = std::function<std::unique_ptr<SettingsController>()>;

    ShellViewModel(std::shared_ptr<AuthController> auth, Navigator &navigator, AuthController::BeforeLogout beforeLogout,
                   MakeSettings makeSettings = {}, QObject *parent = nullptr);
    ~ShellViewModel() override;

    SettingsController *settings() const;
    SettingsController *settingsPage() const { return m_settings; }

    QString open() const { return m_query.open.value_or(QString()); }
    QString place() const { return m_query.place.value_or(QString()); }
    QString dock() const { return m_query.dock.value_or(QString()); }
    QString summary() const;
    DeskQuery query() const { return m_query; }
    // A new location on "/machines": the page stays and shows the new values.
    void setQuery(const DeskQuery &query);

    // Signs out (telling `beforeLogout` the old token first, in the background) and goes to
    // "/login", also when the store failed.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void queryChanged();

private:
    std::shared_ptr<AuthController> m_auth;
    Navigator &m_navigator;
    AuthController::BeforeLogout m_beforeLogout;
    DeskQuery m_query;
    MakeSettings m_makeSettings;
    SettingsController *m_settings = nullptr;
    bool m_signingOut = false;
};

} // namespace quenmar::ui
