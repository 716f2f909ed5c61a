#include "ui/console/files_dock_model.h"

#include "core/appstate/files_providers.h"
#include "core/async/spawn.h"
#include "core/state/container.h"
#include "ui/chat/ask_models.h"
#include "ui/files/files_models.h"
#include "ui/sessions/session_views.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace quenmar::ui {

std::optional<DroppedFacts> fileFacts(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return DroppedFacts{info.isDir(), info.isDir() ? 0 : info.size()};
}

std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> readOffUi(QString path,
                                                 std::function<std::optional<QByteArray>(const QString &)> reader)
{
    // Named: GCC 12 mishandles a temporary future awaited in the same expression.
    QFuture<std::optional<QByteArray>> reading =
        QtConcurrent::run([path = std::move(path), reader = std::move(reader)] { return reader(path); });
    const std::optional<QByteArray> bytes = co_await reading;
    co_return bytes;
}

// ---- dock ------------------------------------------------------------------------------------

FilesDockModel::FilesDockModel(FilesDockOps ops, FilesScreenModel *files, QObject *parent)
    : ViewModel(parent), m_ops(std::move(ops)), m_files(files)
{
    if (m_files)
        m_files->setParent(this);
}

void FilesDockModel::dragEntered()
{
    if (m_dragging)
        return;
    m_dragging = true;
    Q_EMIT draggingChanged();
}

void FilesDockModel::dragExited()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    Q_EMIT draggingChanged();
}

void FilesDockModel::drop(const QVariantList &urls)
{
    QList<QUrl> list;
    for (const QVariant &u : urls)
        list.append(u.toUrl());
    async::spawn(dropUrls(std::move(list)), async::ignoreError);
}

QCoro::Task<> FilesDockModel::dropUrls(QList<QUrl> urls)
{
    dragExited();
    return run(this, m_ops, std::move(urls));
}

QCoro::Task<> FilesDockModel::run(QPointer<FilesDockModel> self, FilesDockOps ops, QList<QUrl> urls)
{
    // The folder shown at the moment of the drop, whatever the browser shows later.
    const QString folder = ops.currentFolder ? ops.currentFolder() : QString();
    for (const QUrl &url : std::as_const(urls)) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString name = droppedName(path);
        const DockDropCheck check = dockDropCheck(name, ops.facts(path));
        if (!check.message.isEmpty() && self)
            Q_EMIT self->toast(check.message);
        if (check.verdict == DockDropVerdict::stop)
            co_return;
        if (check.verdict == DockDropVerdict::skip)
            continue;
        const std::optional<QByteArray> bytes = co_await ops.read(path);
        if (!bytes) {
            if (self)
                Q_EMIT self->toast(unreadableDropMessage(name));
            co_return;
        }
        co_await ops.upload(folder, name, *bytes);
    }
}

// ---- session list ----------------------------------------------------------------------------

SessionListGroups groupSessionList(const QList<SessionViewPtr> &sessions)
{
    SessionListGroups g;
    for (const SessionViewPtr &s : sessions) {
        switch (s->status()) {
        case SessionStatus::waiting:
            g.waiting.append(s);
            break;
        case SessionStatus::running:
            g.running.append(s);
            break;
        case SessionStatus::done:
        case SessionStatus::crashed:
            g.finished.append(s);
            break;
        }
    }
    return g;
}

SessionListModel::SessionListModel(QString machineId, std::shared_ptr<AskStore> asks, SessionsViewModel *rows,
                                   QObject *parent)
    : ViewModel(parent), m_machineId(std::move(machineId)), m_field(new AskFieldModel(std::move(asks), false, this)),
      m_rows(rows), m_running(new KeyedListModel({QByteArrayLiteral("row")}, this)),
      m_finished(new KeyedListModel({QByteArrayLiteral("row")}, this))
{
    m_running->setPace(KeyedListModel::PageRowsPerTurn);
    m_finished->setPace(KeyedListModel::PageRowsPerTurn);
    if (m_rows)
        m_rows->setParent(this);
    // A click on a waiting session's question shows that session.
    connect(m_field, &AskFieldModel::openSession, this, [this](const QString &machine, const QString &session) {
        if (machine == m_machineId)
            show(session);
    });
}

std::optional<Workspace> SessionListModel::workspaceOf(const QString &sessionId) const
{
    return m_doc ? m_doc->workspaceOf(sessionId) : std::nullopt;
}

void SessionListModel::setSessions(const QString &title, const QList<SessionViewPtr> &sessions,
                                   const std::optional<WorkspaceDoc> &doc, const std::optional<QString> &currentId)
{
    m_title = title;
    m_groups = groupSessionList(sessions);
    m_doc = doc;
    m_current = currentId;
    QList<FleetRow> waiting;
    for (const SessionViewPtr &s : std::as_const(m_groups.waiting))
        waiting.append(FleetRow{m_machineId, m_title, s, workspaceOf(s->id())});
    m_field->setRows(waiting);
    m_running->setRows(rowsOf(m_groups.running));
    m_finished->setRows(rowsOf(m_groups.finished));
    Q_EMIT changed();
}

QList<KeyedListModel::Row> SessionListModel::rowsOf(const QList<SessionViewPtr> &views) const
{
    const QList<Workspace> all = m_doc ? m_doc->workspaces : QList<Workspace>();
    QList<KeyedListModel::Row> out;
    out.reserve(views.size());
    for (const SessionViewPtr &v : views) {
        if (!v)
            continue;
        out.append(
            {v->id(), {QVariant::fromValue(SessionRowData::of(m_machineId, v, QString(), workspaceOf(v->id()), all))}});
    }
    return out;
}

// ---- wiring ----------------------------------------------------------------------------------

std::unique_ptr<FilesDockModel> makeFilesDockModel(state::Container &container, const QString &machineId,
                                                   std::function<void()> onClose)
{
    using namespace appstate;
    std::unique_ptr<FilesScreenModel> files = makeFilesScreenModel(container, machineId, std::move(onClose));
    auto controller = container.read(filesProvider(machineId).notifier());
    // The machine view keeps the controller (and its listing) while the dock is closed: the
    // browser opens on the folder as the machine has it now.
    controller->refresh();
    FilesDockOps ops;
    ops.currentFolder = [controller]() { return controller->state().path; };
    ops.upload = [controller](QString folder, QString name, QByteArray bytes) {
        return controller->upload(std::move(folder), std::move(name), std::move(bytes));
    };
    ops.facts = fileFacts;
    ops.read = [](QString path) { return readOffUi(std::move(path)); };
    return std::make_unique<FilesDockModel>(std::move(ops), files.release());
}

std::unique_ptr<SessionListModel> makeSessionListModel(state::Container &container, const QString &machineId,
                                                       std::shared_ptr<AskStore> asks)
{
    return std::make_unique<SessionListModel>(machineId, std::move(asks), makeSessionsViewModel(container).release());
}

} // namespace quenmar::ui
