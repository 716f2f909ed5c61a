#pragma once

// Fakes for the console controls' tests: each rig records what its view model calls, one line
// per call, and fails the calls the test names.

#include "ui/console/files_dock_model.h"
#include "ui/console/look_models.h"
#include "ui/console/session_operations.h"
#include "ui/console/workspace_tabs_model.h"
#include "ui/logic/human_error.h"
#include "ui/sessions/new_session_model.h"

#include "support/keyed_rows.h"
#include "support/recording_session_backend.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace quenmar::testing {

inline SessionViewPtr view(const char *id, SessionStatus status, const char *name = "", const char *cmd = "claude")
{
    return std::make_shared<const SessionView>(QString::fromLatin1(id), QString::fromLatin1(cmd),
                                               QString::fromLatin1(name), 1, status);
}

inline QString refusedSentence()
{
    return humanError(std::make_exception_ptr(std::runtime_error("refused")));
}

// ---- picker fixture ----

struct PickerRig
{
    QStringList log;
    QStringList chosen; // what the dialog answers
    bool decodes = true;
    std::optional<QString> saved = QStringLiteral("/support/wallpaper-custom");
    QList<QStringList> filters;
    std::unique_ptr<ui::WallpaperPickerModel> model;

    PickerRig()
    {
        ui::WallpaperPickerOps ops;
        ops.set = [this](WallpaperPref p) -> QCoro::Task<> {
            log.append(QStringLiteral("set %1 %2 %3 %4").arg(int(p.kind)).arg(p.presetId).arg(p.dim).arg(p.glass));
            model->setPref(p); // the notifier makes it current at once
            co_return;
        };
        ops.saveCustom = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            log.append(QStringLiteral("save ") + path);
            co_return saved;
        };
        ops.clearCustom = [this]() -> QCoro::Task<> {
            log.append(QStringLiteral("clear"));
            co_return;
        };
        ops.reloadCustom = [this] { log.append(QStringLiteral("reload")); };
        ops.choose = [this](QStringList f) -> QCoro::Task<QStringList> {
            filters.append(f);
            co_return chosen;
        };
        ops.decodes = [this](const QString &) { return decodes; };
        ops.decodable = [] {
            return QStringList{QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("webp")};
        };
        model = std::make_unique<ui::WallpaperPickerModel>(std::move(ops));
    }
};

// ---- chips fixture ----

struct TabsRig
{
    QStringList log;
    QStringList failing;
    QStringList selected;
    QList<WorkspaceDoc> deleted;
    std::unique_ptr<ui::WorkspaceTabsModel> model;
    WorkspaceDoc doc;

    QCoro::Task<> step(QString line)
    {
        log.append(line);
        const QString name = line.section(u' ', 0, 0);
        if (failing.contains(name))
            throw std::runtime_error("refused");
        co_return;
    }

    explicit TabsRig(SyncStatus status = SyncStatus::ready)
    {
        ui::WorkspaceTabsOps ops;
        ops.sheets.reloadStatus = [this] { log.append(QStringLiteral("reloadStatus")); };
        ops.sheets.reloadDoc = [this] { log.append(QStringLiteral("reloadDoc")); };
        ops.sheets.setup = [this](QString pw, QString name, QString color) -> QCoro::Task<QString> {
            co_await step(QStringLiteral("setup %1 %2 %3").arg(pw, name, color));
            co_return QStringLiteral("ws-new");
        };
        ops.sheets.create = [this](QString name, QString color) -> QCoro::Task<QString> {
            co_await step(QStringLiteral("create %1 %2").arg(name, color));
            co_return QStringLiteral("ws-new");
        };
        ops.sheets.rename = [this](QString id, QString name) {
            return step(QStringLiteral("rename %1 %2").arg(id, name));
        };
        ops.sheets.remove = [this](QString id) { return step(QStringLiteral("remove ") + id); };
        ops.recolor = [this](QString id, QString c) { return step(QStringLiteral("recolor %1 %2").arg(id, c)); };
        ops.move = [this](QString id, QString target, Side side) {
            return step(QStringLiteral("move %1 %2 %3").arg(id, target, side == Side::before ? "before" : "after"));
        };
        model = std::make_unique<ui::WorkspaceTabsModel>(QStringLiteral("m1"), std::move(ops),
                                                         new ui::WorkspacesUnlockSheetModel(nullptr));
        model->setHooks({[this](const QString &id) {
                             selected.append(id);
                             model->setSelected(id);
                         },
                         [this](const WorkspaceDoc &d) { deleted.append(d); }});
        doc.workspaces = {{"a", "Alpha", "#e5675f", 0}, {"b", "Beta", "#4f97d8", 1}, {"c", "Gamma", "#123456", 2}};
        doc.members = {{"s1", "a"}, {"s2", "a"}, {"s3", "b"}};
        model->setSyncStatus(state::AsyncValue<SyncStatus>::data(status));
        model->setDoc(state::AsyncValue<std::optional<WorkspaceDoc>>::data(doc));
        model->setSessions({view("s1", SessionStatus::waiting), view("s2", SessionStatus::running),
                            view("s3", SessionStatus::waiting), view("s4", SessionStatus::waiting)});
    }
};

// A chip's row by role name; empty when no chip has that workspace's id.
inline QVariantMap chip(const ui::WorkspaceTabsModel &m, const QString &id)
{
    const ui::KeyedListModel &list = *m.chips();
    for (int i = 0; i < list.rowCount(); ++i) {
        if (list.data(list.index(i), ui::KeyedListModel::KeyRole).toString() == id)
            return testing::keyedRow(list, i);
    }
    return {};
}

// ---- session operations fixture ----

struct OpsRig
{
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
    QStringList starts;
    bool startFails = false;
    QList<Machine> machines;
    QHash<QString, SessionViewPtr> views;
    std::unique_ptr<ui::SessionOperations> ops;
    int nextId = 0;

    OpsRig()
    {
        ui::SessionOpsServices s;
        s.backend = backend;
        s.start = [this](QString m, QString id, QString cmd, QString cwd) -> QCoro::Task<> {
            starts.append(QStringLiteral("start %1/%2 [%3] [%4]").arg(m, id, cmd, cwd));
            if (startFails)
                throw std::runtime_error("no engine");
            co_return;
        };
        s.newId = [this] { return QStringLiteral("s-new%1").arg(++nextId); };
        s.viewOf = [this](const QString &, const QString &id) { return views.value(id); };
        s.machines = [this] { return machines; };
        s.newSessionSheet = [](QList<Machine> list, std::optional<QString> m,
                               std::function<void(QString, QString, QString)> start) {
            return new ui::NewSessionSheetModel(std::move(list), std::move(m), std::move(start), {}, nullptr);
        };
        ops = std::make_unique<ui::SessionOperations>(std::move(s));
    }
};

} // namespace quenmar::testing
