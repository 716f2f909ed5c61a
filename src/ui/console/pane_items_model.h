#pragma once

// The sessions a console view shows as panes, one row per session in display order, and the
// console's pure rules as QML reaches them.
//
// PaneItemsModel keeps its rows when only the sessions' contents change (dataChanged), so a
// delegate and the terminal it shows stay put; a change of the ids or their order resets it.

#include "core/session/session_model.h"
#include "core/sync/workspace_doc.h"
#include "core/termpane/terminal_pane_controller.h"
#include "ui/chat/ask_models.h"
#include "ui/console/pane_key.h"

#include <QAbstractListModel>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace quenmar::ui {

// One workspace of a pane's machine, as the pane head's workspace menu offers it.
class PaneWorkspace
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString color MEMBER color CONSTANT)

public:
    QString id;
    QString name;
    QString color; // as stored

    friend bool operator==(const PaneWorkspace &, const PaneWorkspace &) = default;
};

struct PaneItem
{
    QString machineId;
    SessionViewPtr view;
    std::optional<WorkspaceDoc> doc;
    QString machineLabel; // empty: not shown (the machine view)

    QString key() const { return machineId + QLatin1Char('/') + view->id(); }
};

class PaneItemsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its view's controller.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        MachineIdRole,
        SessionIdRole,
        NameRole,
        DisplayNameRole,
        StatusRole,
        WaitingRole,
        FinishedRole,
        UnmonitoredRole,
        CrashLineRole,
        MachineLabelRole,
        WorkspaceIdRole,
        WorkspaceNameRole,
        WorkspaceColorRole,
        HasWorkspacesRole,
        AskQuestionRole,
        // The machine's workspaces by position (a QList<PaneWorkspace>); empty without a document.
        WorkspacesRole,
        // The in-pane ask block (AskBlockModel) of a waiting session whose question is known;
        // null otherwise, or without an ask store.
        AskBlockRole,
        // Every role above in one map, by role name: what a pane shows of its row. A plain value,
        // so a pane taken down after its row went still reads the row's last values.
        RowRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const QList<PaneItem> &items() const { return m_items; }
    void setItems(QList<PaneItem> items);
    // Where the in-pane ask blocks live, under "pane-ask-" and the pane key. Blocks of panes
    // that go (or stop waiting) are forgotten.
    void setAskStore(std::shared_ptr<AskStore> asks);
    AskBlockModel *askBlock(const QString &paneKey) const;
    Q_INVOKABLE QString keyAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    void updateAsks();

    QList<PaneItem> m_items;
    std::shared_ptr<AskStore> m_asks;
};

// The rules behind the console's layouts, for QML.
class ConsoleRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {columns, rows, rowHeight, contentHeight, fillers, scrolls}
    Q_INVOKABLE QVariantMap gridGeometry(int items, int columns, double height) const;
    // True when a card whose left edge is at `cardLeft` (cell coordinates) drops after the cell.
    Q_INVOKABLE bool dropAfter(double cardLeft, double cellWidth) const;
    // {caps, launchMenu, startAgain, toggles, chip}
    Q_INVOKABLE QVariantMap headRight(double width, int launches, const QString &status, bool canStartAgain,
                                      bool hasWorkspaces) const;
    Q_INVOKABLE QString askingText(int count) const;
    Q_INVOKABLE QString columnsTip(int n) const;
    // A pane key's parts; an invalid PaneKey for a malformed key.
    Q_INVOKABLE quenmar::ui::PaneKey paneKey(const QString &key) const { return PaneKey::parse(key); }
    // A binding's text as this computer writes it, e.g. "Ctrl+Shift+T".
    Q_INVOKABLE QString keyText(const QString &portable) const;
    // The tooltip of the bars' "Go to…" glyph, with the key of the menu's Go To command.
    Q_INVOKABLE QString goToTip() const;
    // What a rename field's text sends: trimmed, empty for nothing.
    Q_INVOKABLE QString renamedTo(const QString &typed) const;
    // The status as the kit's status word number (running, waiting, done, crashed).
    Q_INVOKABLE int statusCode(const QString &status) const;
};

QString statusName(SessionStatus status);

// A terminal handed to QML stays owned by its registry (QML never deletes it).
termpane::TerminalPaneController *keptByCpp(termpane::TerminalPaneController *pane);

} // namespace quenmar::ui
