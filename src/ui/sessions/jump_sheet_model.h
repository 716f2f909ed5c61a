#pragma once

// The "Go to" sheet's state: the targets over the fleet followed by the caller's extras, the
// query, the keyboard cursor and opening a target. The fleet comes in through setFleet (the
// application's factory follows fleetProvider); every change of the fleet or the query lists
// the first 30 matches again, and the cursor survives fleet changes.
//
// Opening a target asks the view to close the sheet first (closeRequested, handled at once),
// then runs the target's action, or calls onOpen with its machine and session, or goes to its
// route. The target is copied before the sheet closes. UI thread only.

#include "core/sync/fleet.h"
#include "ui/logic/jump_targets.h"
#include "ui/view_model/keyed_list_model.h"
#include "ui/view_model/view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quenmar::ui {

class JumpSheetModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ by showJumpSheet's host.")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The shown targets, in order: title, subtitle, kind ("session", "machine", "command", ""),
    // status (a QzStatus::Status) and shell, keyed by what each target opens.
    Q_PROPERTY(quenmar::ui::KeyedListModel *rows READ rows CONSTANT)
    Q_PROPERTY(int selected READ selected NOTIFY rowsChanged)
    Q_PROPERTY(bool markSelected READ markSelected NOTIFY rowsChanged)

public:
    using OnOpen = std::function<void(QString machineId, std::optional<QString> sessionId)>;
    // Goes to a location (the router of the sheet's context).
    using GoRoute = std::function<void(QString route)>;

    JumpSheetModel(QList<JumpTarget> extra, OnOpen onOpen, GoRoute goRoute, QObject *parent = nullptr);

    void setFleet(const FleetState &fleet);

    QString query() const { return m_query; }
    // Typing: the cursor goes back to the first row.
    void setQuery(const QString &query);
    const QList<JumpTarget> &shown() const { return m_shown; }
    KeyedListModel *rows() const { return m_rows; }
    int selected() const { return m_cursor.selected(int(m_shown.size())); }
    // The selected row is marked once the arrows have moved the cursor off the first row.
    bool markSelected() const { return m_cursor.cursor() > 0 && !m_shown.isEmpty(); }

    // Arrow keys while the field has focus (key repeat included).
    Q_INVOKABLE void down();
    Q_INVOKABLE void up();
    // Enter: opens the selected row; nothing when nothing is shown.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void openAt(int index);

Q_SIGNALS:
    void queryChanged();
    void rowsChanged();
    // The view closes the sheet now; the target runs right after.
    void closeRequested();

private:
    void relist();

    QList<JumpTarget> m_extra;
    OnOpen m_onOpen;
    GoRoute m_goRoute;
    JumpSearch m_search; // the fleet's targets, then the extras
    QList<JumpTarget> m_shown;
    QString m_query;
    JumpCursor m_cursor;
    KeyedListModel *m_rows;
};

} // namespace quenmar::ui
