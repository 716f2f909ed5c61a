#pragma once

// Find in scrollback: finds a text in everything the terminal holds (scrollback and screen, or
// the alternate screen while it shows), highlights the current hit and asks its owner to
// bring the hit's line into view.
//
// Hits are kept by the absolute number of their line (TerminalModel::lineNumber), so a hit
// stays on its text while output pushes lines into the scrollback; a hit whose line has left
// the scrollback is neither highlighted nor revealed, though it still counts. Columns are
// screen columns (a wide character counts two), taken from the model's text-to-column map.

#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quenmar::termpane {

// The colour of the current hit.
inline constexpr terminal::Argb kSearchMark = 0xFFF0F0EE;

struct SearchHit
{
    qint64 line = 0; // absolute line number
    int startColumn = 0;
    int endColumn = 0; // exclusive
    friend bool operator==(const SearchHit &, const SearchHit &) = default;
};

class TerminalSearch final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(int hitCount READ hitCount NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
public:
    TerminalSearch(terminal::TerminalModel *model, terminal::TerminalController *controller,
                   std::function<void(int bufferLine)> reveal, QObject *parent = nullptr);
    ~TerminalSearch() override;

    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // Removes the highlight and forgets the hits; the query stays.
    Q_INVOKABLE void close();

    QString query() const { return m_query; }
    // "" for a blank query, "no matches", or "<n> / <count>".
    QString label() const;
    int hitCount() const { return int(m_hits.size()); }
    int index() const { return m_index; }
    const QList<SearchHit> &hits() const { return m_hits; }
    std::optional<SearchHit> current() const;
    // The id of the current hit's highlight, 0 when none is shown.
    int markId() const { return m_mark; }

Q_SIGNALS:
    void changed();

private:
    void step(int delta);
    void apply();
    void clearMark();

    QPointer<terminal::TerminalModel> m_model;
    QPointer<terminal::TerminalController> m_controller;
    std::function<void(int)> m_reveal;
    QString m_query;
    QList<SearchHit> m_hits;
    int m_index = 0;
    int m_mark = 0;
};

} // namespace quenmar::termpane
