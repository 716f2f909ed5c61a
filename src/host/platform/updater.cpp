#include "host/platform/updater.h"

#include <QTimer>

namespace quenmar::host {

namespace {
const QString kAutomaticKey = QStringLiteral("updater/automatic");
}

LocalUpdater::LocalUpdater(QObject *parent) : Updater(parent) {}

void LocalUpdater::start()
{
    m_started = true;
}

bool LocalUpdater::automaticallyChecksForUpdates() const
{
    return m_settings.value(kAutomaticKey, true).toBool();
}

void LocalUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    m_settings.setValue(kAutomaticKey, on);
    m_settings.sync();
}

void LocalUpdater::checkForUpdates()
{
    ++m_checks;
    Q_EMIT checkStarted();
    QTimer::singleShot(0, this,
                       [this] { Q_EMIT checkFinished(QStringLiteral("No update is available for this build.")); });
}

} // namespace quenmar::host
