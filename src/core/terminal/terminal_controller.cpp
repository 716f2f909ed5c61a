#include "core/terminal/terminal_controller.h"

#include "core/terminal/terminal_model.h"

namespace quenmar::terminal {

TermSelection TermSelection::normalized() const
{
    TermSelection out = *this;
    if (mode == SelectionMode::Block) {
        out.start = {qMin(start.line, end.line), qMin(start.column, end.column)};
        out.end = {qMax(start.line, end.line), qMax(start.column, end.column)};
    } else if (end < start) {
        std::swap(out.start, out.end);
    }
    return out;
}

bool TermSelection::contains(qint64 line, int column) const
{
    const TermSelection n = normalized();
    if (line < n.start.line || line > n.end.line)
        return false;
    if (n.mode == SelectionMode::Block)
        return column >= n.start.column && column < n.end.column;
    if (line == n.start.line && column < n.start.column)
        return false;
    if (line == n.end.line && column >= n.end.column)
        return false;
    return true;
}

TerminalController::TerminalController(TerminalModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    if (m_model) {
        connect(m_model, &TerminalModel::changed, this, &TerminalController::dropStale);
        connect(m_model, &TerminalModel::altScreenChanged, this, [this] {
            clearSelection();
            clearHighlights();
        });
    }
}

TermAnchor TerminalController::anchorAt(int bufferLine, int column) const
{
    return {m_model ? m_model->lineNumber(bufferLine) : bufferLine, column};
}

void TerminalController::setSelection(TermAnchor start, TermAnchor end, SelectionMode mode)
{
    const TermSelection next{start, end, mode};
    if (m_selection == next)
        return;
    m_selection = next;
    Q_EMIT selectionChanged();
}

void TerminalController::clearSelection()
{
    if (!m_selection)
        return;
    m_selection.reset();
    Q_EMIT selectionChanged();
}

std::pair<int, int> TerminalController::wordBounds(int bufferLine, int column, const QSet<char32_t> &separators) const
{
    if (!m_model)
        return {column, column + 1};
    TermLine line;
    m_model->readLine(bufferLine, line);
    const int width = m_model->columns();
    column = qBound(0, column, width - 1);
    auto codeAt = [&](int col) -> char32_t {
        if (col >= int(line.cells.size()))
            return 0;
        const TermCell &c = line.cells[size_t(col)];
        if ((c.attrs & TermCell::Continuation) && col > 0)
            return line.cells[size_t(col - 1)].ch; // the right half belongs to its character
        return c.ch;
    };
    // Start on the character, not on the right half of a wide one.
    if (column > 0 && column < int(line.cells.size()) && (line.cells[size_t(column)].attrs & TermCell::Continuation))
        --column;
    auto cellEnd = [&](int col) {
        return col < int(line.cells.size()) && (line.cells[size_t(col)].attrs & TermCell::Wide) ? col + 2 : col + 1;
    };
    if (separators.contains(codeAt(column)))
        return {column, qMin(width, cellEnd(column))};
    int first = column;
    while (first > 0 && !separators.contains(codeAt(first - 1)))
        --first;
    if (first < int(line.cells.size()) && (line.cells[size_t(first)].attrs & TermCell::Continuation))
        --first;
    int end = cellEnd(column);
    while (end < width && !separators.contains(codeAt(end)))
        end = cellEnd(end);
    return {first, qMin(width, end)};
}

void TerminalController::selectWord(int bufferLine, int column, const QSet<char32_t> &separators)
{
    const auto [first, end] = wordBounds(bufferLine, column, separators);
    setSelection(anchorAt(bufferLine, first), anchorAt(bufferLine, end));
}

void TerminalController::selectAll()
{
    if (!m_model)
        return;
    int last = m_model->lineCount() - 1;
    while (last > 0 && m_model->lineText(last).trimmed().isEmpty())
        --last;
    setSelection(anchorAt(0, 0), anchorAt(qMax(0, last), m_model->columns()));
}

QString TerminalController::selectedText() const
{
    return m_selection ? textOf(*m_selection) : QString();
}

QString TerminalController::textOf(const TermSelection &range) const
{
    if (!m_model)
        return {};
    const TermSelection n = range.normalized();
    const int width = m_model->columns();
    QStringList parts;
    TermLine line;
    for (qint64 abs = n.start.line; abs <= n.end.line; ++abs) {
        const int bl = m_model->bufferLine(abs);
        if (bl < 0)
            continue;
        int from = 0;
        int to = width;
        if (n.mode == SelectionMode::Block) {
            from = n.start.column;
            to = n.end.column;
        } else {
            if (abs == n.start.line)
                from = n.start.column;
            if (abs == n.end.line)
                to = n.end.column;
        }
        m_model->readLine(bl, line);
        QString text;
        for (int col = qMax(0, from); col < to && col < int(line.cells.size()); ++col) {
            const TermCell &cell = line.cells[size_t(col)];
            if (cell.attrs & TermCell::Continuation) {
                // The right half of a wide character at the range's left edge: take it whole.
                if (col == from && col > 0)
                    text += line.cellText(col - 1);
                continue;
            }
            text += cell.ch == 0 ? QStringLiteral(" ") : line.cellText(col);
        }
        while (!text.isEmpty() && text.back() == QLatin1Char(' '))
            text.chop(1);
        parts.append(text);
    }
    return parts.join(QLatin1Char('\n'));
}

int TerminalController::addHighlight(TermAnchor start, TermAnchor end, Argb color)
{
    const int id = m_nextId++;
    m_highlights.append(TermHighlight{id, start, end, color});
    Q_EMIT highlightsChanged();
    return id;
}

void TerminalController::removeHighlight(int id)
{
    for (qsizetype i = 0; i < m_highlights.size(); ++i) {
        if (m_highlights.at(i).id == id) {
            m_highlights.removeAt(i);
            Q_EMIT highlightsChanged();
            return;
        }
    }
}

void TerminalController::clearHighlights()
{
    if (m_highlights.isEmpty())
        return;
    m_highlights.clear();
    Q_EMIT highlightsChanged();
}

void TerminalController::dropStale()
{
    if (!m_model)
        return;
    const qint64 first = m_model->lineNumber(0);
    if (m_selection) {
        TermSelection n = m_selection->normalized();
        if (n.end.line < first) {
            clearSelection();
        } else if (n.start.line < first) {
            n.start = {first, n.mode == SelectionMode::Block ? n.start.column : 0};
            setSelection(n.start, n.end, n.mode);
        }
    }
    const qsizetype before = m_highlights.size();
    m_highlights.removeIf([first](const TermHighlight &h) { return h.end.line < first; });
    if (m_highlights.size() != before)
        Q_EMIT highlightsChanged();
}

} // namespace quenmar::terminal
