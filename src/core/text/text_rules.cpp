#include "core/text/text_rules.h"

namespace quenmar::text {

bool isSpace(char16_t c)
{
    return isPatternSpace(c);
}

QString trimmed(const QString &s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && isSpace(s.at(start).unicode()))
        ++start;
    while (end > start && isSpace(s.at(end - 1).unicode()))
        --end;
    if (start == 0 && end == s.size())
        return s;
    return s.mid(start, end - start);
}

QString collapsed(const QString &s)
{
    QString out;
    out.reserve(s.size());
    bool pendingSpace = false;
    for (const QChar ch : s) {
        if (isSpace(ch.unicode())) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.isEmpty())
            out.append(QLatin1Char(' '));
        pendingSpace = false;
        out.append(ch);
    }
    return out;
}

QString unixLines(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s.at(i);
        if (ch == QLatin1Char('\r')) {
            out.append(QLatin1Char('\n'));
            if (i + 1 < s.size() && s.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out.append(ch);
        }
    }
    return out;
}

QString withoutControls(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        const bool c0 = c < 0x20 && c != u'\t' && c != u'\n';
        const bool delOrC1 = c >= 0x7f && c <= 0x9f; // DEL, then the C1 controls (0x9b: CSI)
        if (c0 || delOrC1)
            continue;
        out.append(ch);
    }
    return out;
}

qsizetype codePointCount(const QString &s)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString leftCodePoints(const QString &s, qsizetype count)
{
    qsizetype i = 0;
    for (qsizetype taken = 0; taken < count && i < s.size(); ++taken) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            i += 2;
        else
            i += 1;
    }
    return s.left(i);
}

QString ellipsized(const QString &s, qsizetype max, qsizetype keep)
{
    if (codePointCount(s) <= max)
        return s;
    return leftCodePoints(s, keep) + QChar(0x2026);
}

} // namespace quenmar::text
