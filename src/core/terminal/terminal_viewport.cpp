#include "core/terminal/terminal_viewport.h"

#include <cmath>

namespace quenmar::terminal {

namespace {

// Line positions come from pixel arithmetic; a hair below a whole line counts as that line.
constexpr qreal kEpsilon = 1e-9;
// How close to maxTopLine() a move must come to follow again.
constexpr qreal kBottomSlack = 1e-6;

} // namespace

TerminalViewport::TerminalViewport(TerminalModel *model, QObject *parent) : QObject(parent)
{
    setModel(model);
}

TerminalViewport::~TerminalViewport() = default;

void TerminalViewport::setModel(TerminalModel *model)
{
    for (auto &c : m_connections)
        disconnect(c);
    m_model = model;
    m_following = true;
    if (m_model) {
        m_connections[0] = connect(m_model, &TerminalModel::changed, this, &TerminalViewport::announce);
        m_connections[1] = connect(m_model, &TerminalModel::resized, this, &TerminalViewport::announce);
        m_connections[2] = connect(m_model, &TerminalModel::altScreenChanged, this, &TerminalViewport::announce);
        m_connections[3] = connect(m_model, &TerminalModel::scrollbackCleared, this, &TerminalViewport::announce);
        m_connections[4] = connect(m_model, &QObject::destroyed, this, [this] { setModel(nullptr); });
    }
    announce();
}

int TerminalViewport::maxTopLine() const
{
    return m_model ? qMax(0, m_model->lineCount() - m_model->rows()) : 0;
}

qreal TerminalViewport::topLine() const
{
    if (!m_model)
        return 0;
    const int maxTop = maxTopLine();
    if (m_following)
        return maxTop;
    const int line = m_model->bufferLine(m_anchorLine);
    const qreal top = line < 0 ? 0 : line + m_anchorFraction;
    return qBound(0.0, top, qreal(maxTop));
}

int TerminalViewport::firstLine() const
{
    return int(std::floor(topLine() + kEpsilon));
}

qreal TerminalViewport::firstLineOffset() const
{
    const qreal top = topLine();
    return top - std::floor(top + kEpsilon);
}

int TerminalViewport::lineAt(qreal row) const
{
    return int(std::floor(row + topLine() + kEpsilon));
}

void TerminalViewport::setTopLine(qreal line)
{
    if (!m_model)
        return;
    const int maxTop = maxTopLine();
    line = qBound(0.0, line, qreal(maxTop));
    m_following = line >= maxTop - kBottomSlack;
    if (!m_following) {
        const int whole = int(std::floor(line));
        m_anchorLine = m_model->lineNumber(whole);
        m_anchorFraction = line - whole;
    }
    announce();
}

void TerminalViewport::scrollBy(qreal lines)
{
    setTopLine(topLine() + lines);
}

void TerminalViewport::scrollToBottom()
{
    if (m_following)
        return;
    m_following = true;
    announce();
}

TerminalViewport::Position TerminalViewport::position() const
{
    return {topLine(), maxTopLine(), m_following};
}

void TerminalViewport::announce()
{
    const Position now = position();
    if (now == m_announced)
        return;
    m_announced = now;
    Q_EMIT positionChanged();
}

} // namespace quenmar::terminal
