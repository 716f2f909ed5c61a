#pragma once

#include "core/terminal/terminal_types.h"

#include <QtGlobal>

#include <vector>

namespace quenmar::terminal {

// The lines that scrolled off the top of the main screen, oldest first, kept in a ring of at
// most `limit` lines. Every line keeps an absolute number that never changes: the oldest kept
// line has firstLineNumber(), and dropping or clearing lines only moves that number forward.
// Lines are stored without their trailing blank cells.
class Scrollback final
{
public:
    explicit Scrollback(int limit);

    int limit() const { return m_limit; }
    int count() const { return m_count; }
    qint64 firstLineNumber() const { return m_first; }

    // The slot the next pushed line goes into (cleared); call commitPush() once it is filled.
    // With a full ring the oldest line is dropped.
    TermLine &beginPush();
    void commitPush();
    // Takes the newest line back out (the screen grew). False when empty.
    bool popNewest(TermLine &out);
    // Oldest first: index 0 is the line numbered firstLineNumber().
    const TermLine &at(int index) const;
    // Drops every line; later lines keep counting from where the dropped ones ended.
    void clear();

    // Bytes held by the lines (cells and marks), for measuring.
    size_t memoryUse() const;

private:
    int slot(int index) const { return (m_start + index) % m_limit; }

    std::vector<TermLine> m_lines;
    int m_limit;
    int m_start = 0;
    int m_count = 0;
    qint64 m_first = 0;
    TermLine m_scratch; // the slot used when the limit is 0
};

} // namespace quenmar::terminal
