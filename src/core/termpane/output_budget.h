#pragma once

// The bytes of output the terminal panes of one window write into their models in one turn,
// shared among them. Each pane writing in a turn gets an equal share (the budget divided by the
// panes that wrote or waited in the turn before, all of it when alone); a pane with more to
// write waits for the next turn and is called back then. So however many panes receive a flood,
// one turn spends no more time parsing output than one pane's flood did, and a key pressed
// meanwhile waits one turn at most.
//
// While frames take what the panes write and the panes keep up, kTurnsPerFrame turns at most
// open after a frame has taken the output (frameTaken(), from the views); the next waits for the
// next such frame. The panes parse the next frame's output while that frame is rendered, and a
// frame waits behind no more than that much output, however many panes receive a flood. When
// output comes faster than that (more than kBehind waits in the panes together), turns open
// at once again until the panes have caught up: what a program printed shows late by a moment
// at most, and it stops showing soon after the program stopped. When no frame comes for
// kFrameWait (panes out of sight, a window that draws nothing), the turn opens anyway; without
// frames at all a turn opens at the next pass of the event loop.
//
// Threading: the UI thread; turns are timed by the injected clock, which must outlive the
// budget. Writers are QObjects; one destroyed while waiting is skipped.

#include "core/async/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quenmar::termpane {

class OutputBudget final
{
public:
    static constexpr qsizetype kPerTurn = 64 * 1024;
    // The turns that may open between two frames while frames come.
    static constexpr int kTurnsPerFrame = 2;
    // The output waiting in the panes together beyond which they no longer wait for frames.
    static constexpr qsizetype kBehind = 8 * kPerTurn;
    // How long a spent turn waits for a frame before it ends anyway.
    static constexpr std::chrono::milliseconds kFrameWait{50};
    // Turns follow the frames while a frame took output this recently.
    static constexpr std::chrono::milliseconds kFramesRecent{250};

    explicit OutputBudget(Clock &clock, qsizetype perTurn = kPerTurn);
    OutputBudget(const OutputBudget &) = delete;
    OutputBudget &operator=(const OutputBudget &) = delete;

    // How many of `want` bytes `writer` may write now: its share of what is left of this turn.
    // 0 when it has had its share.
    qsizetype take(const QObject *writer, qsizetype want);
    // `writer` has more to write: `resume` runs in the next turn.
    // `backlog`: the bytes the writer has waiting, itself included. Asking again before then
    // only updates the backlog.
    void waitTurn(QObject *writer, std::function<void()> resume, qsizetype backlog = 0);
    // Whether `writer` waits for the next turn.
    bool waiting(const QObject *writer) const;
    // A frame took what the writers wrote so far: a turn waiting for it opens (at the next pass
    // of the event loop, so that every view taking the same frame counts once).
    void frameTaken();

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
        qsizetype backlog = 0;
    };

    // Starts the timer of the next turn, or moves it to the next pass of the event loop when
    // it waits for a frame that is no longer needed.
    void scheduleTurn();
    void openTurn();
    bool framesCome() const;
    bool behind() const;

    Clock &m_clock;
    qsizetype m_perTurn;
    qsizetype m_used = 0;
    QHash<const QObject *, qsizetype> m_usedBy;
    int m_sharers = 1;
    int m_turns = 0;
    std::vector<Waiter> m_waiting;
    TimerHandle m_turn;
    bool m_turnAtFrame = false; // m_turn waits for a frame (kFrameWait at most)
    int m_turnsThisFrame = 0;   // turns opened since a frame last took the output
    std::optional<qint64> m_lastFrameMs;
};

} // namespace quenmar::termpane
