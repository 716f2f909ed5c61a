#pragma once

#include "core/terminal/terminal_model.h"
#include "core/terminal/terminal_types.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

namespace quenmar::terminal {

enum class SelectionMode { Stream, Block };

// A selected range: from `start` to just before `end` (end exclusive). In stream mode it runs
// along the lines like text; in block mode it is the rectangle of the columns start..end on
// every line from start's to end's.
struct TermSelection
{
    TermAnchor start;
    TermAnchor end;
    SelectionMode mode = SelectionMode::Stream;

    friend bool operator==(const TermSelection &, const TermSelection &) = default;
    // Start before end (block: left column before right column as well).
    TermSelection normalized() const;
    // Whether a cell lies in the (normalised) range.
    bool contains(qint64 line, int column) const;
};

// A coloured range of cells anchored like the selection, such as a search hit.
struct TermHighlight
{
    int id = 0;
    TermAnchor start;
    TermAnchor end; // exclusive
    Argb color = 0;
};

// The selection and the highlights of a terminal view. Both are anchored to absolute line
// numbers, so they move with the text; what scrolls out of the scrollback leaves them.
class TerminalController : public QObject
{
    Q_OBJECT
public:
    explicit TerminalController(TerminalModel *model, QObject *parent = nullptr);

    TerminalModel *model() const { return m_model; }

    // --- Selection -----------------------------------------------------------------------
    std::optional<TermSelection> selection() const { return m_selection; }
    bool hasSelection() const { return m_selection.has_value(); }
    // An anchor at a buffer line and column.
    TermAnchor anchorAt(int bufferLine, int column) const;
    void setSelection(TermAnchor start, TermAnchor end, SelectionMode mode = SelectionMode::Stream);
    void clearSelection();
    // Selects the word around a cell: the cells on both sides up to the nearest separator
    // (code point 0 stands for an empty cell). A separator cell selects only itself.
    void selectWord(int bufferLine, int column, const QSet<char32_t> &separators);
    // The word's columns [first, last + 1) around a cell.
    std::pair<int, int> wordBounds(int bufferLine, int column, const QSet<char32_t> &separators) const;
    // Everything from the first line's first column to the last line with text, across its
    // whole width.
    void selectAll();
    // The text of the selection (empty without one).
    QString selectedText() const;
    // The text of a range: each line's part without trailing blanks, lines joined by "\n".
    QString textOf(const TermSelection &range) const;

    // --- Highlights ----------------------------------------------------------------------
    int addHighlight(TermAnchor start, TermAnchor end, Argb color);
    void removeHighlight(int id);
    void clearHighlights();
    const QList<TermHighlight> &highlights() const { return m_highlights; }

Q_SIGNALS:
    void selectionChanged();
    void highlightsChanged();

private:
    void dropStale();

    QPointer<TerminalModel> m_model;
    std::optional<TermSelection> m_selection;
    QList<TermHighlight> m_highlights;
    int m_nextId = 1;
};

} // namespace quenmar::terminal
