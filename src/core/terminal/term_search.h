#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

namespace quenmar::terminal {

// One match of find in scrollback: the index of the line in the list searched, and the
// match's first and past-the-end positions in that line, counted in UTF-16 code units.
struct TermHit
{
    int line = 0;
    int start = 0;
    int end = 0;

    friend bool operator==(const TermHit &, const TermHit &) = default;
    QString toString() const;
};

inline size_t qHash(const TermHit &hit, size_t seed = 0) noexcept
{
    return qHashMulti(seed, hit.line, hit.start, hit.end);
}

// The most hits one search collects; the lines after the one that reaches it are not searched.
inline constexpr int kMaxTermHits = 2000;

// Lower-cases a text with the Unicode simple lower-case mapping, one code point to one, so
// every position in the result is the same position in the original.
QString lowerCasedInPlace(const QString &text);

// Finds the query in every line, ignoring letter case. A query that is blank once trimmed
// finds nothing; otherwise the query is searched as given (untrimmed). Matches within a line
// do not overlap; the result is in line order, then position order, and holds at most
// kMaxTermHits hits.
QList<TermHit> findHits(const QStringList &lines, const QString &query);

} // namespace quenmar::terminal
