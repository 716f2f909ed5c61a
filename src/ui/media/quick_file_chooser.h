#pragma once

#include "core/media/image_sources.h"

#include <QObject>
#include <QPointer>

#include <memory>

#include <QQmlEngine>

namespace quenmar::media {

// The file-open dialog of Qt Quick (QtQuick.Dialogs FileDialog), made from the given engine.
class QuickFileChooser final : public FileChooser
{
public:
    explicit QuickFileChooser(QQmlEngine *engine) : m_engine(engine) {}
    QCoro::Task<QStringList> chooseFiles(bool imagesOnly, bool multiple) override;
    QCoro::Task<QStringList> chooseMatching(QStringList nameFilters, bool multiple) override;

    // The dialog object, not yet opened (nullptr when it cannot be made). Owned by the caller.
    QObject *createDialog(bool imagesOnly, bool multiple) const;
    // The same with the caller's name filters; none gives "All files (*)".
    QObject *createFilteredDialog(const QStringList &nameFilters, bool multiple) const;

private:
    static QCoro::Task<QStringList> run(std::unique_ptr<QObject> dialog);

    QPointer<QQmlEngine> m_engine;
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
