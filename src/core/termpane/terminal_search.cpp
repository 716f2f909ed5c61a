#include "core/termpane/terminal_search.h"

#include "core/terminal/term_search.h"

#include <vector>

namespace quenmar::termpane {

TerminalSearch::TerminalSearch(terminal::TerminalModel *model, terminal::TerminalController *controller,
                               std::function<void(int)> reveal, QObject *parent)
    : QObject(parent), m_model(model), m_controller(controller), m_reveal(std::move(reveal))
{
}

TerminalSearch::~TerminalSearch()
{
    clearMark();
}

void TerminalSearch::search(const QString &query)
{
    m_query = query;
    m_hits.clear();
    if (m_model) {
        const int count = m_model->lineCount();
        QStringList lines;
        lines.reserve(count);
        for (int i = 0; i < count; ++i)
            lines.append(m_model->lineText(i));
        const QList<terminal::TermHit> found = terminal::findHits(lines, query);
        // Positions become screen columns through each hit line's map, read once per line.
        int mappedLine = -1;
        std::vector<int> columns;
        for (const terminal::TermHit &h : found) {
            if (h.line != mappedLine) {
                columns.clear();
                m_model->lineText(h.line, &columns);
                mappedLine = h.line;
            }
            const auto col = [&](int pos) { return pos < int(columns.size()) ? columns[size_t(pos)] : pos; };
            m_hits.append({m_model->lineNumber(h.line), col(h.start), col(h.end)});
        }
    }
    m_index = m_hits.isEmpty() ? 0 : int(m_hits.size()) - 1;
    apply();
}

void TerminalSearch::next()
{
    step(1);
}

void TerminalSearch::previous()
{
    step(-1);
}

void TerminalSearch::step(int delta)
{
    if (m_hits.isEmpty())
        return;
    const int n = int(m_hits.size());
    m_index = (m_index + delta + n) % n;
    apply();
}

void TerminalSearch::close()
{
    clearMark();
    m_hits.clear();
    m_index = 0;
    Q_EMIT changed();
}

QString TerminalSearch::label() const
{
    if (m_query.trimmed().isEmpty())
        return {};
    if (m_hits.isEmpty())
        return QStringLiteral("no matches");
    return QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_hits.size());
}

std::optional<SearchHit> TerminalSearch::current() const
{
    if (m_hits.isEmpty())
        return std::nullopt;
    return m_hits.at(m_index);
}

void TerminalSearch::apply()
{
    clearMark();
    if (const auto hit = current(); hit && m_model && m_controller) {
        const int bufferLine = m_model->bufferLine(hit->line);
        if (bufferLine >= 0) {
            m_mark =
                m_controller->addHighlight({hit->line, hit->startColumn}, {hit->line, hit->endColumn}, kSearchMark);
            if (m_reveal)
                m_reveal(bufferLine);
        }
    }
    Q_EMIT changed();
}

void TerminalSearch::clearMark()
{
    if (m_mark && m_controller)
        m_controller->removeHighlight(m_mark);
    m_mark = 0;
}

} // namespace quenmar::termpane
