#pragma once

// The bytes of output the terminal panes of one window write into their models in one
// event-loop turn, shared among them. Each pane writing in a turn gets an equal share (the
// budget divided by the panes that wrote or waited in the turn before, all of it when alone);
// a pane with more to write waits for the next turn and is called back then. So however many
// panes receive a flood, one turn spends no more time parsing output than one pane's flood did,
// the frames keep their pace, and a key pressed meanwhile waits one turn at most.
//
// Threading: the UI thread; turns are timed by the injected clock, which must outlive the
// budget. Writers are QObjects; one destroyed while waiting is skipped.

#include "core/async/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace quenmar::termpane {

class OutputBudget final
{
public:
    static constexpr qsizetype kPerTurn = 64 * 1024;

    explicit OutputBudget(Clock &clock, qsizetype perTurn = kPerTurn);
    OutputBudget(const OutputBudget &) = delete;
    OutputBudget &operator=(const OutputBudget &) = delete;

    // How many of `want` bytes `writer` may write now: its share of what is left of this turn.
    // 0 when it has had its share.
    qsizetype take(const QObject *writer, qsizetype want);
    // `writer` has more to write: `resume` runs in the next turn. Asking again before then
    // changes nothing.
    void waitTurn(QObject *writer, std::function<void()> resume);
    // Whether `writer` waits for the next turn.
    bool waiting(const QObject *writer) const;

    qsizetype perTurn() const { return m_perTurn; }
    // The share of each writer in this turn.
    qsizetype share() const;
    // The turns opened so far.
    int turns() const { return m_turns; }

private:
    struct Waiter
    {
        QPointer<QObject> writer;
        const QObject *key;
        std::function<void()> resume;
    };

    void scheduleTurn();
    void openTurn();

    Clock &m_clock;
    qsizetype m_perTurn;
    qsizetype m_used = 0;
    QHash<const QObject *, qsizetype> m_usedBy;
    int m_sharers = 1;
    int m_turns = 0;
    std::vector<Waiter> m_waiting;
    TimerHandle m_turn;
};

} // namespace quenmar::termpane
