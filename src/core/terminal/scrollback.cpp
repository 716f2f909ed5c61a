#include "core/terminal/scrollback.h"

namespace quenmar::terminal {

Scrollback::Scrollback(int limit) : m_limit(qMax(0, limit))
{
    m_lines.resize(size_t(m_limit));
}

TermLine &Scrollback::beginPush()
{
    if (m_limit == 0) {
        m_scratch.clear();
        return m_scratch;
    }
    TermLine &line = m_count < m_limit ? m_lines[size_t(slot(m_count))] : m_lines[size_t(m_start)];
    line.clear();
    return line;
}

void Scrollback::commitPush()
{
    if (m_limit == 0) {
        ++m_first;
        return;
    }
    if (m_count < m_limit) {
        ++m_count;
    } else {
        m_start = (m_start + 1) % m_limit;
        ++m_first;
    }
}

bool Scrollback::popNewest(TermLine &out)
{
    if (m_count == 0)
        return false;
    TermLine &line = m_lines[size_t(slot(m_count - 1))];
    out.cells.swap(line.cells);
    out.combining.swap(line.combining);
    line.clear();
    --m_count;
    return true;
}

const TermLine &Scrollback::at(int index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    return m_lines[size_t(slot(index))];
}

void Scrollback::clear()
{
    for (int i = 0; i < m_count; ++i) {
        TermLine &line = m_lines[size_t(slot(i))];
        line.clear();
        line.cells.shrink_to_fit();
        line.combining.shrink_to_fit();
    }
    m_first += m_count;
    m_count = 0;
    m_start = 0;
}

size_t Scrollback::memoryUse() const
{
    size_t bytes = m_lines.capacity() * sizeof(TermLine);
    for (int i = 0; i < m_count; ++i) {
        const TermLine &line = at(i);
        bytes += line.cells.capacity() * sizeof(TermCell);
        for (const auto &m : line.combining)
            bytes += sizeof(m) + m.second.capacity() * sizeof(char32_t);
    }
    return bytes;
}

} // namespace quenmar::terminal
