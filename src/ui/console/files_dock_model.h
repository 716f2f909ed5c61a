#pragma once

// The view models of two parts of a machine's view: the files dock (the machine's file browser
// on the right edge, which takes files dropped from the desktop) and the session list beside
// the terminal (the ask field of the waiting sessions, then "Working" and "Finished").
// UI thread only.

#include "core/sync/fleet.h"
#include "ui/chat/ask_models.h"
#include "ui/files/files_models.h"
#include "ui/logic/dock_drop.h"
#include "ui/sessions/session_rows.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::state {
class Container;
}

namespace quenmar::ui {

// What the dock reaches: the browser's folder at the moment of a drop, the upload (which adds a
// transfer row and reports its own failures there), and the file system.
struct FilesDockOps
{
    std::function<QString()> currentFolder;
    std::function<QCoro::Task<>(QString folder, QString name, QByteArray bytes)> upload;
    std::function<std::optional<DroppedFacts>(const QString &path)> facts;
    // The bytes of a dropped file, awaited: a file of up to the dock's cap must not hold the
    // window while it is read.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString path)> read;
};

// The file system as the dock sees it.
std::optional<DroppedFacts> fileFacts(const QString &path);
std::optional<QByteArray> readWholeFile(const QString &path);
// `reader` (readWholeFile in the application) run on a worker of the global thread pool; the
// path is copied to it and the bytes back.
QCoro::Task<std::optional<QByteArray>>
readOffUi(QString path, std::function<std::optional<QByteArray>(const QString &)> reader = readWholeFile);

class FilesDockModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ with the machine's file browser.")
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(quenmar::ui::FilesScreenModel *files READ files CONSTANT)

public:
    // `files` (may be null in tests) becomes the dock's child.
    FilesDockModel(FilesDockOps ops, FilesScreenModel *files, QObject *parent = nullptr);

    bool dragging() const { return m_dragging; }
    FilesScreenModel *files() const { return m_files; }

    Q_INVOKABLE void dragEntered();
    Q_INVOKABLE void dragExited();
    // The URLs of a drop, in the order the platform gives them. Items that are not local files
    // are passed over; each file is checked, read and uploaded before the next one.
    Q_INVOKABLE void drop(const QVariantList &urls);
    // The same for C++ callers; completes when the last upload has been handed over.
    QCoro::Task<> dropUrls(QList<QUrl> urls);

Q_SIGNALS:
    void draggingChanged();
    void toast(const QString &text);

private:
    static QCoro::Task<> run(QPointer<FilesDockModel> self, FilesDockOps ops, QList<QUrl> urls);

    FilesDockOps m_ops;
    FilesScreenModel *m_files;
    bool m_dragging = false;
};

// The sessions of a machine in the Single order, split for the list: the waiting ones go to the
// ask field, running ones under "Working", done and crashed ones under "Finished".
struct SessionListGroups
{
    QList<SessionViewPtr> waiting;
    QList<SessionViewPtr> running;
    QList<SessionViewPtr> finished;
};
SessionListGroups groupSessionList(const QList<SessionViewPtr> &sessions);

class SessionListModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ by the machine view.")
    Q_PROPERTY(quenmar::ui::AskFieldModel *askField READ askField CONSTANT)
    Q_PROPERTY(quenmar::ui::SessionsViewModel *sessions READ sessions CONSTANT)
    Q_PROPERTY(bool hasWaiting READ hasWaiting NOTIFY changed)
    // Each group's rows in list order, keyed by session id, the role "row" a SessionRowData: an
    // update moves, inserts and changes rows, so a row keeps its delegate across updates.
    Q_PROPERTY(quenmar::ui::KeyedListModel *running READ running CONSTANT)
    Q_PROPERTY(quenmar::ui::KeyedListModel *finished READ finished CONSTANT)
    Q_PROPERTY(QString currentId READ currentId NOTIFY changed)

public:
    // `rows` serves every row's marks and actions; both it and the field model become children.
    SessionListModel(QString machineId, std::shared_ptr<AskStore> asks, SessionsViewModel *rows,
                     QObject *parent = nullptr);

    // The machine's title, its sessions in the Single order, its workspace document and the
    // session shown, as the machine view has them now.
    void setSessions(const QString &title, const QList<SessionViewPtr> &sessions,
                     const std::optional<WorkspaceDoc> &doc, const std::optional<QString> &currentId);

    AskFieldModel *askField() const { return m_field; }
    SessionsViewModel *sessions() const { return m_rows; }
    bool hasWaiting() const { return !m_groups.waiting.isEmpty(); }
    KeyedListModel *running() const { return m_running; }
    KeyedListModel *finished() const { return m_finished; }
    QString currentId() const { return m_current.value_or(QString()); }

    Q_INVOKABLE void show(const QString &sessionId) { Q_EMIT showRequested(sessionId); }
    Q_INVOKABLE void clear() { Q_EMIT clearRequested(); }

Q_SIGNALS:
    void changed();
    // The machine view's show action (tell true) and its clearFinished.
    void showRequested(const QString &sessionId);
    void clearRequested();

private:
    QList<KeyedListModel::Row> rowsOf(const QList<SessionViewPtr> &views) const;
    std::optional<Workspace> workspaceOf(const QString &sessionId) const;

    QString m_machineId;
    QString m_title;
    AskFieldModel *m_field;
    SessionsViewModel *m_rows;
    KeyedListModel *m_running;
    KeyedListModel *m_finished;
    SessionListGroups m_groups;
    std::optional<WorkspaceDoc> m_doc;
    std::optional<QString> m_current;
};

// The dock of a machine over the application's container: its file browser (closed with
// `onClose`) and that browser's controller for uploads.
std::unique_ptr<FilesDockModel> makeFilesDockModel(state::Container &container, const QString &machineId,
                                                   std::function<void()> onClose);
std::unique_ptr<SessionListModel> makeSessionListModel(state::Container &container, const QString &machineId,
                                                       std::shared_ptr<AskStore> asks);

} // namespace quenmar::ui
