#include "ui/console/pane_items_model.h"

#include "ui/logic/console_menus.h"
#include "ui/logic/console_rules.h"
#include "ui/logic/session_actions.h"

#include <QKeySequence>

#include <QQmlEngine>
#include <algorithm>

namespace quenmar::ui {

QString statusName(SessionStatus status)
{
    switch (status) {
    case SessionStatus::running:
        return QStringLiteral("running");
    case SessionStatus::waiting:
        return QStringLiteral("waiting");
    case SessionStatus::done:
        return QStringLiteral("done");
    case SessionStatus::crashed:
        break;
    }
    return QStringLiteral("crashed");
}

termpane::TerminalPaneController *keptByCpp(termpane::TerminalPaneController *pane)
{
    if (pane)
        QQmlEngine::setObjectOwnership(pane, QQmlEngine::CppOwnership);
    return pane;
}

int PaneItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PaneItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const PaneItem &item = m_items.at(index.row());
    const SessionView &v = *item.view;
    const auto workspace = item.doc ? item.doc->workspaceOf(v.id()) : std::nullopt;
    switch (role) {
    case KeyRole:
        return item.key();
    case MachineIdRole:
        return item.machineId;
    case SessionIdRole:
        return v.id();
    case NameRole:
        return v.name();
    case DisplayNameRole:
        return v.displayName();
    case StatusRole:
        return statusName(v.status());
    case WaitingRole:
        return v.status() == SessionStatus::waiting;
    case FinishedRole:
        return isFinished(v.status());
    case UnmonitoredRole:
        return v.unmonitored();
    case CrashLineRole:
        return crashLine(v);
    case MachineLabelRole:
        return item.machineLabel;
    case WorkspaceIdRole:
        return workspace ? workspace->id : QString();
    case WorkspaceNameRole:
        return workspace ? workspace->name : QString();
    case WorkspaceColorRole:
        return workspace ? workspace->color : QString();
    case HasWorkspacesRole:
        return item.doc && !item.doc->workspaces.isEmpty();
    case AskQuestionRole:
        return v.status() == SessionStatus::waiting && v.ask() ? v.ask()->text : QString();
    case WorkspacesRole: {
        QList<PaneWorkspace> out;
        if (item.doc) {
            QList<Workspace> list = item.doc->workspaces;
            std::stable_sort(list.begin(), list.end(),
                             [](const Workspace &a, const Workspace &b) { return a.position < b.position; });
            for (const Workspace &w : list)
                out.append(PaneWorkspace{w.id, w.name, w.color});
        }
        return QVariant::fromValue(out);
    }
    case AskBlockRole: {
        QObject *block = askBlock(item.key());
        if (block)
            QQmlEngine::setObjectOwnership(block, QQmlEngine::CppOwnership);
        return QVariant::fromValue(block);
    }
    case RowRole: {
        QVariantMap row;
        const QHash<int, QByteArray> names = roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            if (it.key() != RowRole)
                row.insert(QString::fromLatin1(it.value()), data(index, it.key()));
        }
        return row;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> PaneItemsModel::roleNames() const
{
    return {{KeyRole, "paneKey"},
            {MachineIdRole, "machineId"},
            {SessionIdRole, "sessionId"},
            {NameRole, "name"},
            {DisplayNameRole, "displayName"},
            {StatusRole, "status"},
            {WaitingRole, "waiting"},
            {FinishedRole, "finished"},
            {UnmonitoredRole, "unmonitored"},
            {CrashLineRole, "crashLine"},
            {MachineLabelRole, "machineLabel"},
            {WorkspaceIdRole, "workspaceId"},
            {WorkspaceNameRole, "workspaceName"},
            {WorkspaceColorRole, "workspaceColor"},
            {HasWorkspacesRole, "hasWorkspaces"},
            {AskQuestionRole, "askQuestion"},
            {WorkspacesRole, "workspaces"},
            {AskBlockRole, "askBlock"},
            {RowRole, "row"}};
}

namespace {

QString askKey(const QString &paneKey)
{
    return QStringLiteral("pane-ask-") + paneKey;
}

bool asking(const SessionView &v)
{
    return v.status() == SessionStatus::waiting && v.ask().has_value();
}

} // namespace

void PaneItemsModel::setAskStore(std::shared_ptr<AskStore> asks)
{
    m_asks = std::move(asks);
    updateAsks();
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {AskBlockRole, RowRole});
}

AskBlockModel *PaneItemsModel::askBlock(const QString &paneKey) const
{
    if (!m_asks)
        return nullptr;
    const QString key = askKey(paneKey);
    return m_asks->contains(key) ? m_asks->block(key) : nullptr;
}

void PaneItemsModel::updateAsks()
{
    if (!m_asks)
        return;
    QSet<QString> keep;
    for (const PaneItem &item : std::as_const(m_items)) {
        if (!asking(*item.view))
            continue;
        const QString key = askKey(item.key());
        keep.insert(key);
        m_asks->block(key)->setAsk(item.machineId, item.view->id(), item.view->displayName(), *item.view->ask());
    }
    m_asks->retain(QStringLiteral("pane-ask-"), keep);
}

void PaneItemsModel::setItems(QList<PaneItem> items)
{
    bool sameKeys = items.size() == m_items.size();
    for (qsizetype i = 0; sameKeys && i < items.size(); ++i)
        sameKeys = items.at(i).key() == m_items.at(i).key();
    if (sameKeys) {
        m_items = std::move(items);
        updateAsks();
        if (!m_items.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
        return;
    }
    const int before = count();
    beginResetModel();
    m_items = std::move(items);
    updateAsks();
    endResetModel();
    if (before != count())
        Q_EMIT countChanged();
}

QString PaneItemsModel::keyAt(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row).key() : QString();
}

QVariantMap ConsoleRules::gridGeometry(int items, int columns, double height) const
{
    const auto g = quenmar::gridGeometry(items, columns, height);
    return {{"columns", g.columns},     {"rows", g.rows},
            {"rowHeight", g.rowHeight}, {"contentHeight", g.contentHeight},
            {"fillers", g.fillers},     {"scrolls", g.scrolls}};
}

bool ConsoleRules::dropAfter(double cardLeft, double cellWidth) const
{
    return dropSide(cardLeft, cellWidth) == Side::after;
}

QVariantMap ConsoleRules::headRight(double width, int launches, const QString &status, bool canStartAgain,
                                    bool hasWorkspaces) const
{
    SessionStatus s = SessionStatus::running;
    for (auto c : {SessionStatus::running, SessionStatus::waiting, SessionStatus::done, SessionStatus::crashed})
        if (statusName(c) == status)
            s = c;
    const auto h = headRightGroup(width, launches, s, canStartAgain, hasWorkspaces);
    return {{"caps", h.caps},
            {"launchMenu", h.launchMenu},
            {"startAgain", h.startAgain},
            {"toggles", h.toggles},
            {"chip", h.chip}};
}

QString ConsoleRules::askingText(int count) const
{
    return quenmar::askingText(count);
}

QString ConsoleRules::columnsTip(int n) const
{
    return quenmar::columnsTip(n);
}

QString ConsoleRules::keyText(const QString &portable) const
{
    return QKeySequence(portable, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

QString ConsoleRules::goToTip() const
{
    const ConsoleMenuItem *item = consoleMenuItem(DeskCommand::goTo);
    const QString key = item && !item->linux.isEmpty() ? keyText(item->linux.first()) : QString();
    return key.isEmpty() ? QStringLiteral("Go to\u2026") : QStringLiteral("Go to\u2026  ") + key;
}

QString ConsoleRules::renamedTo(const QString &typed) const
{
    return quenmar::renamedTo(typed).value_or(QString());
}

int ConsoleRules::statusCode(const QString &status) const
{
    const QStringList names{"running", "waiting", "done", "crashed"};
    return int(std::max<qsizetype>(0, names.indexOf(status)));
}

} // namespace quenmar::ui
