#pragma once

// The console's "Pinned" place: the pinned sessions of every machine as one wall of live
// terminals. It owns a PaneRegistry like the machine view, so a pinned terminal keeps its
// screen while the wall lives; the column count is this device's (ConsolePrefs, "__pinned__").
//
// The stored column count is read once when the wall is shown; when the user picks columns
// before that read completes, the read is ignored. UI thread; every asynchronous step checks
// that the controller still lives.

#include "core/async/clock.h"
#include "core/sync/fleet.h"
#include "core/termpane/pane_registry.h"
#include "ui/console/pane_items_model.h"
#include "ui/logic/console_prefs.h"
#include "ui/logic/pinned_wall.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::ui {

struct WallSnapshot
{
    std::optional<PinnedState> pins; // once known
    bool failed = false;             // the last reading of the pins failed
    FleetState fleet;
};

class WallFeed
{
public:
    virtual ~WallFeed() = default;
    // Calls `onChange` now and after every change until the handle goes.
    virtual std::shared_ptr<void> watch(std::function<void(const WallSnapshot &)> onChange) = 0;
};

struct PinnedWallServices
{
    // Moves a pin next to another; fails when the new order could not be stored.
    std::function<QCoro::Task<void>(Pin pin, Pin target, Side side)> move;
    std::function<QCoro::Task<bool>(QString machineId, SessionViewPtr view)> close;
    std::function<QCoro::Task<void>(QString machineId, QString sessionId, QString name)> rename;
    std::function<QCoro::Task<std::optional<QString>>(QString machineId, SessionViewPtr view,
                                                      std::optional<QString> workspace)>
        startAgain;
    // Reads the pins again (after a failed reading).
    std::function<void()> rereadPins;
};

class PinnedViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ while the place is shown.")
    // "unreadable", "loading", "locked", "nothingPinned", "wall", "notRunning"
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY changed)
    Q_PROPERTY(int paneCount READ paneCount NOTIFY changed)
    Q_PROPERTY(int cols READ cols NOTIFY changed)
    Q_PROPERTY(QString activeKey READ activeKey NOTIFY changed)
    Q_PROPERTY(quenmar::ui::PaneItemsModel *items READ items CONSTANT)

public:
    PinnedViewState(WallFeed &feed, ConsolePrefs &prefs, PinnedWallServices services,
                    std::shared_ptr<termpane::PaneRegistry> registry, QObject *parent = nullptr);
    ~PinnedViewState() override;

    // The wall is shown: the stored columns are read, and pins that failed are read again.
    void start();

    QString body() const;
    QString emptyTitle() const { return m_wall.title; }
    QString emptyText() const { return m_wall.text; }
    QString subtitle() const;
    int waitingCount() const { return m_wall.waiting; }
    int paneCount() const { return int(m_wall.rows.size()); }
    int cols() const { return m_cols; }
    QString activeKey() const { return m_activeKey; }
    PaneItemsModel *items() { return &m_items; }
    termpane::PaneRegistry *registry() const { return m_registry.get(); }
    QStringList keys() const;

    Q_INVOKABLE void setCols(int n);
    Q_INVOKABLE void activate(const QString &key);
    Q_INVOKABLE void reorder(const QString &draggedKey, const QString &targetKey, bool after);
    Q_INVOKABLE quenmar::termpane::TerminalPaneController *paneFor(const QString &key);
    Q_INVOKABLE quenmar::termpane::TerminalPaneController *activePane() const;
    Q_INVOKABLE void closeSession(const QString &key);
    Q_INVOKABLE void renameSession(const QString &key, const QString &name);
    Q_INVOKABLE void startAgainSession(const QString &key);

Q_SIGNALS:
    void changed();
    void toast(const QString &text);

private:
    void setSnapshot(const WallSnapshot &snap);
    QCoro::Task<void> readCols();
    QCoro::Task<void> runMove(Pin pin, Pin target, Side side);
    const FleetRow *rowOf(const QString &key) const;

    WallFeed &m_feed;
    ConsolePrefs &m_prefs;
    PinnedWallServices m_services;
    std::shared_ptr<termpane::PaneRegistry> m_registry;
    PaneItemsModel m_items;
    PinnedWall m_wall;
    int m_cols = 2;
    bool m_colsChosen = false;
    QString m_activeKey;
    QSet<QString> m_paneKeys;
    std::shared_ptr<void> m_watch;
};

} // namespace quenmar::ui
