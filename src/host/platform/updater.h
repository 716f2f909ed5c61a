#pragma once

#include <QObject>
#include <QSettings>

namespace quenmar::host {

// The update framework as the host uses it: started at launch, an automatic-check flag and
// a user-initiated check.
class Updater : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void checkForUpdates() = 0;
    // Whether this updater can bring a new build at all; the settings show no updates section
    // where it cannot.
    virtual bool updatesSupported() const = 0;

Q_SIGNALS:
    void checkStarted();
    void checkFinished(const QString &outcome);
};

// This build's updater. It keeps the automatic-check flag across runs; it has no update
// feed, so a check ends at once with the outcome that no update is available here. It never
// downloads or installs anything, so it says updates are not supported.
class LocalUpdater final : public Updater
{
    Q_OBJECT
public:
    explicit LocalUpdater(QObject *parent = nullptr);
    void start() override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool on) override;
    void checkForUpdates() override;
    bool updatesSupported() const override { return false; }

    bool started() const { return m_started; }
    int checkCount() const { return m_checks; }

private:
    QSettings m_settings;
    bool m_started = false;
    int m_checks = 0;
};

} // namespace quenmar::host
