#pragma once

#include "core/media/image_sources.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWindow>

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

// What the dialog is asked and what it answers. The dialog binds its settings to this object,
// opens when asked (openRequested) and reports its outcome here. It belongs to its dialog.
class FileChoice final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool imagesOnly READ imagesOnly CONSTANT)
    Q_PROPERTY(bool multiple READ multiple CONSTANT)
    // The caller's name filters; none gives the dialog's own for images or for all files.
    Q_PROPERTY(QStringList filters READ filters CONSTANT)
    // Qt's own dialog, drawn in the parent window, rather than the platform's.
    Q_PROPERTY(bool nativeless READ nativeless CONSTANT)
    Q_PROPERTY(QWindow *parentWindow READ parentWindow CONSTANT)

public:
    struct Settings
    {
        bool imagesOnly = false;
        bool multiple = false;
        QStringList filters;
        bool nativeless = false;
        QPointer<QWindow> parentWindow;
    };

    explicit FileChoice(Settings settings, QObject *parent = nullptr) : QObject(parent), m_settings(std::move(settings))
    {
    }
    // The choice of a dialog that createDialog made, or null.
    static FileChoice *of(const QObject *dialog);

    bool imagesOnly() const { return m_settings.imagesOnly; }
    bool multiple() const { return m_settings.multiple; }
    QStringList filters() const { return m_settings.filters; }
    bool nativeless() const { return m_settings.nativeless; }
    QWindow *parentWindow() const { return m_settings.parentWindow; }

    // Asks the dialog to open.
    void open() { Q_EMIT openRequested(); }
    // The dialog's outcome: the chosen files (local ones become paths), or none.
    Q_INVOKABLE void accept(const QList<QUrl> &files);
    Q_INVOKABLE void reject();

Q_SIGNALS:
    void openRequested();
    void finished(const QStringList &paths);

private:
    Settings m_settings;
};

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
    QObject *makeDialog(FileChoice::Settings settings) const;
    static QCoro::Task<QStringList> run(std::unique_ptr<QObject> dialog);

    QPointer<QQmlEngine> m_engine;
    std::function<bool()> m_portalOnBus;
};

} // namespace quenmar::media
