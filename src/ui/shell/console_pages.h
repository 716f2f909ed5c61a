#pragma once

// The view models of the console's agents and machines pages. Each takes what it shows as
// plain values (the fleet, the machine list's state, the pins, the sync status) so that the
// application's factory can feed them from the state container and tests can feed them
// directly. UI thread only.

#include "core/account/machines_notifier.h"
#include "core/state/async_value.h"
#include "core/sync/fleet.h"
#include "ui/chat/ask_models.h"
#include "ui/logic/desk_shell_rules.h"
#include "ui/sessions/session_rows.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QCoro/QCoroTask>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::ui {

// What a page shows first, from the machine list: "loading" (a spinner), "error" (could not
// load, "Try again"), "empty" (no machine, "Add a machine") or "list".
QString pagePhase(const state::AsyncValue<MachinesState> &machines);

class AgentsPageModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ by the console.")
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(int waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QString quietTitle READ quietTitle NOTIFY changed)
    Q_PROPERTY(QString quietLine READ quietLine NOTIFY changed)
    Q_PROPERTY(bool stale READ stale NOTIFY changed)
    Q_PROPERTY(double staleAt READ staleAt NOTIFY changed)
    // "" (no row), the locked text, or the text for documents under another key.
    Q_PROPERTY(QString unlockText READ unlockText NOTIFY changed)
    // The page as one list, so that a view makes only the rows in sight: its sentence ("top":
    // the red field's when agents wait, the quiet one otherwise), the waiting rows ("ask": machineId, sessionId, title, machineLabel and block, keyed by the
    // block's key) and the foot of their field ("askEnd"), the stale notice ("stale"), the
    // unlock row ("unlock"), then each section that has rows: its head ("head": title, count,
    // clearable) and its rows ("session": row, a SessionRowData). Role "kind" tells them
    // apart; an update changes only the rows that changed.
    Q_PROPERTY(quenmar::ui::KeyedListModel *rows READ rows CONSTANT)
    Q_PROPERTY(quenmar::ui::AskFieldModel *field READ field CONSTANT)
    Q_PROPERTY(quenmar::ui::SessionsViewModel *sessions READ sessions CONSTANT)

public:
    using Dismiss = std::function<QCoro::Task<void>(QString machineId, QString sessionId)>;

    // `field` and `sessions` are adopted (may be null in tests); `dismiss` clears one finished
    // session; `refresh` fetches the machine list again.
    AgentsPageModel(AskFieldModel *field, SessionsViewModel *sessions, Dismiss dismiss, std::function<void()> refresh,
                    QObject *parent = nullptr);

    void setFleet(const FleetState &fleet);
    // The pins once loaded and usable; nullopt while not.
    void setPins(const std::optional<QList<Pin>> &pins);
    void setSyncLocked(bool locked);

    QString phase() const { return pagePhase(m_fleet.machines); }
    int waiting() const { return int(m_sections.waiting.size()); }
    QString quietTitle() const { return agentsQuietSentence(m_sections).title; }
    QString quietLine() const { return agentsQuietSentence(m_sections).line; }
    bool stale() const;
    double staleAt() const;
    QString unlockText() const;
    QVariantList pinnedRows() const { return rowsOf(m_sections.pinned); }
    QVariantList workingRows() const { return rowsOf(m_sections.working); }
    QVariantList finishedRows() const { return rowsOf(m_sections.finished); }
    KeyedListModel *rows() const { return m_rows; }
    const AgentsSections &sections() const { return m_sections; }
    AskFieldModel *field() const { return m_field; }
    SessionsViewModel *sessions() const { return m_sessions; }

    Q_INVOKABLE void refresh();
    // Dismisses every finished row in the order shown, one after the other; a failure skips
    // to the next. Runs to the end even if the page goes meanwhile.
    Q_INVOKABLE void clearFinished();

Q_SIGNALS:
    void changed();

private:
    void recompute();
    void listRows();
    static QVariantList rowsOf(const QList<FleetRow> &rows);

    AskFieldModel *m_field;
    SessionsViewModel *m_sessions;
    Dismiss m_dismiss;
    std::function<void()> m_refresh;
    FleetState m_fleet;
    std::optional<QList<Pin>> m_pins;
    bool m_locked = false;
    AgentsSections m_sections;
    KeyedListModel *m_rows;
};

class MachinesPageModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ by the console.")
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(bool stale READ stale NOTIFY changed)
    Q_PROPERTY(double staleAt READ staleAt NOTIFY changed)
    // {id, name, mark, text, role, behind, waiting} per machine, in list order, as role "entry"
    // keyed by machine id: an update changes only the rows that changed.
    Q_PROPERTY(quenmar::ui::KeyedListModel *list READ list CONSTANT)

public:
    // `now` gives the time for the last-seen texts, read at each change.
    MachinesPageModel(std::function<int64_t()> now, std::function<void()> refresh, QObject *parent = nullptr);

    void setFleet(const FleetState &fleet);

    QString phase() const { return pagePhase(m_fleet.machines); }
    QString headline() const;
    bool stale() const { return m_fleet.machines.hasValue() && m_fleet.machines.value()->stale; }
    double staleAt() const;
    QVariantList rows() const { return m_rows; }
    KeyedListModel *list() const { return m_list; }

    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    void recompute();

    std::function<int64_t()> m_now;
    std::function<void()> m_refresh;
    FleetState m_fleet;
    QVariantList m_rows;
    KeyedListModel *m_list;
};

} // namespace quenmar::ui
