#include "core/termpane/output_budget.h"

#include <QSet>

#include <algorithm>

namespace quenmar::termpane {

OutputBudget::OutputBudget(Clock &clock, qsizetype perTurn) : m_clock(clock), m_perTurn(std::max<qsizetype>(perTurn, 1))
{
}

qsizetype OutputBudget::share() const
{
    const int sharers = std::max({m_sharers, int(m_usedBy.size()), 1});
    return std::max<qsizetype>(m_perTurn / sharers, 1);
}

qsizetype OutputBudget::take(const QObject *writer, qsizetype want)
{
    if (want <= 0)
        return 0;
    qsizetype &used = m_usedBy[writer];
    const qsizetype n = std::min({want, share() - used, m_perTurn - m_used});
    if (n <= 0)
        return 0;
    used += n;
    m_used += n;
    scheduleTurn();
    return n;
}

void OutputBudget::waitTurn(QObject *writer, std::function<void()> resume, qsizetype backlog)
{
    for (Waiter &w : m_waiting) {
        if (w.key == writer) {
            w.backlog = backlog;
            scheduleTurn();
            return;
        }
    }
    m_waiting.push_back({writer, writer, std::move(resume), backlog});
    scheduleTurn();
}

bool OutputBudget::waiting(const QObject *writer) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [writer](const Waiter &w) { return w.key == writer; });
}

void OutputBudget::scheduleTurn()
{
    const bool atFrame = framesCome() && m_turnsThisFrame >= kTurnsPerFrame && !behind();
    if (m_turn && (atFrame || !m_turnAtFrame))
        return;
    m_turnAtFrame = atFrame;
    m_turn = m_clock.singleShot(m_turnAtFrame ? kFrameWait : std::chrono::milliseconds(0), [this] { openTurn(); });
}

bool OutputBudget::behind() const
{
    qsizetype waiting = 0;
    for (const Waiter &w : m_waiting) {
        if (w.writer)
            waiting += w.backlog;
    }
    return waiting > kBehind;
}

bool OutputBudget::framesCome() const
{
    return m_lastFrameMs && m_clock.nowMs() - *m_lastFrameMs < kFramesRecent.count();
}

void OutputBudget::frameTaken()
{
    m_lastFrameMs = m_clock.nowMs();
    m_turnsThisFrame = 0;
    if (m_turn && m_turnAtFrame) {
        m_turnAtFrame = false;
        m_turn = m_clock.singleShot(std::chrono::milliseconds(0), [this] { openTurn(); });
    }
}

void OutputBudget::openTurn()
{
    const TimerHandle done = std::move(m_turn);
    ++m_turns;
    ++m_turnsThisFrame;
    // The writers of the turn that ended, and those still waiting, share the new one.
    QSet<const QObject *> sharers;
    for (auto it = m_usedBy.cbegin(); it != m_usedBy.cend(); ++it) {
        if (it.value() > 0)
            sharers.insert(it.key());
    }
    std::vector<Waiter> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const Waiter &w : waiting) {
        if (w.writer)
            sharers.insert(w.key);
    }
    m_sharers = std::max(1, int(sharers.size()));
    m_used = 0;
    m_usedBy.clear();
    // The first to wait last time goes last this time, so that no writer always comes first.
    if (waiting.size() > 1)
        std::rotate(waiting.begin(), waiting.begin() + 1, waiting.end());
    for (Waiter &w : waiting) {
        if (w.writer)
            w.resume();
    }
}

} // namespace quenmar::termpane
