#include "core/terminal/term_search.h"

#include <QChar>

namespace quenmar::terminal {

QString TermHit::toString() const
{
    return QStringLiteral("TermHit(%1, %2..%3)").arg(line).arg(start).arg(end);
}

QString lowerCasedInPlace(const QString &text)
{
    QString out = text;
    QChar *data = out.data();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (c.unicode() < 0x80) {
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                data[i] = QChar(c.unicode() + 32);
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, data[i + 1]);
            const char32_t low = QChar::toLower(cp);
            if (low != cp && QChar::requiresSurrogates(low)) {
                data[i] = QChar(QChar::highSurrogate(low));
                data[i + 1] = QChar(QChar::lowSurrogate(low));
            }
            ++i;
            continue;
        }
        const char32_t low = QChar::toLower(char32_t(c.unicode()));
        if (!QChar::requiresSurrogates(low))
            data[i] = QChar(char16_t(low));
    }
    return out;
}

QList<TermHit> findHits(const QStringList &lines, const QString &query)
{
    QList<TermHit> hits;
    if (query.trimmed().isEmpty())
        return hits;
    const QString q = lowerCasedInPlace(query);
    const qsizetype n = q.size();
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.size() < n)
            continue;
        const QString l = lowerCasedInPlace(line);
        qsizetype pos = 0;
        while (l.size() - pos >= n) {
            const qsizetype p = l.indexOf(q, pos, Qt::CaseSensitive);
            if (p < 0)
                break;
            hits.append(TermHit{i, int(p), int(p + n)});
            if (hits.size() >= kMaxTermHits)
                return hits;
            pos = p + n;
        }
    }
    return hits;
}

} // namespace quenmar::terminal
