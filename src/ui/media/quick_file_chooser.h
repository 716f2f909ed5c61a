#pragma once

#include "core/media/image_sources.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include <QQmlEngine>

namespace quenmar::media {

// Whether the desktop portal answers on the session bus (running or startable).
bool desktopPortalOnBus();

// The file-open dialog of Qt Quick (QtQuick.Dialogs FileDialog), made from the given engine,
// shown over the application's window (Qt's own dialog draws inside it). Without the desktop
// portal on the session bus the platform's dialog may be one that goes through the portal and
// never shows, so there Qt's own dialog is used; with the portal the platform decides. A
// dialog that cannot be made (no engine, or Qt's own dialog not installed) fails the choice
// with noChooserSentence() instead of showing nothing.
QString noChooserSentence();

class QuickFileChooser final : public FileChooser
{
public:
    explicit QuickFileChooser(QQmlEngine *engine, std::function<bool()> portalOnBus = desktopPortalOnBus)
        : m_engine(engine), m_portalOnBus(std::move(portalOnBus))
    {
    }
    QCoro::Task<QStringList> chooseFiles(bool imagesOnly, bool multiple) override;
    QCoro::Task<QStringList> chooseMatching(QStringList nameFilters, bool multiple) override;

    // The dialog object, not yet opened (nullptr when it cannot be made). Owned by the caller.
    QObject *createDialog(bool imagesOnly, bool multiple) const;
    // The same with the caller's name filters; none gives "All files (*)".
    QObject *createFilteredDialog(const QStringList &nameFilters, bool multiple) const;

private:
    static QCoro::Task<QStringList> run(std::unique_ptr<QObject> dialog);

    QPointer<QQmlEngine> m_engine;
    std::function<bool()> m_portalOnBus;
};

// Turns the dialog's outcome into one signal.
class DialogOutcome final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void finished(const QStringList &paths);
public Q_SLOTS:
    void accept();
    void reject();
};

} // namespace quenmar::media
