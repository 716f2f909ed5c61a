#pragma once

// The live terminal panes of the application, one TerminalPaneController per session, keyed
// "<machine>/<session>". Layouts (single, grid, the pinned wall) ask for the same key and get
// the same controller, so switching layouts keeps the screen and the scrollback. The registry
// also knows which pane has the keyboard focus: the pane operations act on it.
//
// Views that show panes hold them: a controller lives while at least one holder holds it, so
// a session shown in two places (the machine view and the pinned wall), or handed from one to
// the other, keeps one terminal, one attach and one key pair with its daemon. Two controllers
// of one session would share the engine's channel, and the first to go would detach it under
// the other.
//
// Each controller is wired to its machine's connection through the SessionSource, which tells
// it every engine the connection holds and whether it is (re)connecting.
//
// Threading: the UI thread. Lifetime: controllers live until released (or the registry goes).

#include "core/async/clock.h"
#include "core/termpane/pane_link.h"
#include "core/termpane/pane_ops.h"
#include "core/termpane/terminal_pane_controller.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace quenmar::termpane {

// Where the registry learns of each machine's engines.
class SessionSource
{
public:
    virtual ~SessionSource() = default;
    // Calls `onLink` with each engine the machine's connection holds (now and later) and
    // `onLoading` while it (re)connects, until the returned handle is destroyed.
    virtual std::shared_ptr<void> watch(const QString &machineId, std::function<void(PaneLinkPtr)> onLink,
                                        std::function<void(bool)> onLoading) = 0;
};

class PaneRegistry final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quenmar::termpane::TerminalPaneController *focused READ focused NOTIFY focusedChanged)
public:
    PaneRegistry(Clock &clock, std::shared_ptr<SessionSource> source, PaneServices services, QObject *parent = nullptr);
    ~PaneRegistry() override;

    static QString keyOf(const QString &machineId, const QString &sessionId);

    // The session's controller, made on first use with `config`, held by `holder` (null: the
    // registry's caller itself).
    Q_INVOKABLE quenmar::termpane::TerminalPaneController *pane(const QString &machineId, const QString &sessionId);
    TerminalPaneController *pane(const QString &machineId, const QString &sessionId, const PaneConfig &config,
                                 const void *holder = nullptr);
    TerminalPaneController *hold(const void *holder, const QString &machineId, const QString &sessionId);
    TerminalPaneController *find(const QString &key) const;
    // The holder lets go of the session's controller; the last one to let go drops it (its
    // engine is told to detach).
    Q_INVOKABLE void release(const QString &machineId, const QString &sessionId);
    void release(const QString &machineId, const QString &sessionId, const void *holder);
    // The holder lets go of every controller it holds.
    void releaseAll(const void *holder);
    bool holds(const void *holder, const QString &key) const;
    int count() const { return int(m_entries.size()); }

    // The pane whose terminal has the keyboard focus.
    TerminalPaneController *focused() const { return m_focused; }
    Q_INVOKABLE void setFocused(quenmar::termpane::TerminalPaneController *pane);
    // Runs a pane operation on the focused pane; false without one.
    bool run(PaneOp op);
    Q_INVOKABLE bool run(const QString &opId);

Q_SIGNALS:
    void focusedChanged();

private:
    struct Entry
    {
        std::unique_ptr<TerminalPaneController> controller;
        std::shared_ptr<void> watch;
        QSet<const void *> holders;
    };

    void drop(const QString &key);

    Clock &m_clock;
    std::shared_ptr<SessionSource> m_source;
    PaneServices m_services;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    QPointer<TerminalPaneController> m_focused;
};

} // namespace quenmar::termpane
