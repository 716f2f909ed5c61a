#include "ui/logic/md_lite.h"

#include <QStringList>

namespace quenmar {

bool mdIsSpace(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u' ':
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

namespace {

// What "." of the patterns refuses: the line terminators.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

bool isFence(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && mdIsSpace(line.at(i)))
        ++i;
    if (i + 3 > line.size())
        return false;
    const QChar c = line.at(i);
    if (c != QLatin1Char('`') && c != QLatin1Char('~'))
        return false;
    return line.at(i + 1) == c && line.at(i + 2) == c;
}

bool isBlank(const QString &line)
{
    for (QChar c : line) {
        if (!mdIsSpace(c))
            return false;
    }
    return true;
}

// At most three spaces, one to six "#", white space, then the title up to optional closing
// "#" characters and trailing white space.
bool matchHeading(const QString &line, QString *title)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && mdIsSpace(line.at(i)))
        ++i;
    if (i > 3 || i >= n || line.at(i) != QLatin1Char('#'))
        return false;
    qsizetype hashes = 0;
    while (i < n && line.at(i) == QLatin1Char('#')) {
        ++i;
        ++hashes;
    }
    if (hashes > 6 || i >= n || !mdIsSpace(line.at(i)))
        return false;
    while (i < n && mdIsSpace(line.at(i)))
        ++i;
    const qsizetype start = i;
    // The shortest title leaves a tail of white space, "#"s and white space.
    qsizetype end = n;
    while (end > start && mdIsSpace(line.at(end - 1)))
        --end;
    while (end > start && line.at(end - 1) == QLatin1Char('#'))
        --end;
    while (end > start && mdIsSpace(line.at(end - 1)))
        --end;
    for (qsizetype k = start; k < end; ++k) {
        if (isLineTerminator(line.at(k)))
            return false;
    }
    *title = line.mid(start, end - start);
    return true;
}

// White space, one of "-", "+" or a star, white space, then the item text.
bool matchBullet(const QString &line, QString *indent, QString *item)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && mdIsSpace(line.at(i)))
        ++i;
    if (i >= n)
        return false;
    const QChar marker = line.at(i);
    if (marker != QLatin1Char('-') && marker != QLatin1Char('*') && marker != QLatin1Char('+'))
        return false;
    const qsizetype indentEnd = i;
    ++i;
    if (i >= n || !mdIsSpace(line.at(i)))
        return false;
    while (i < n && mdIsSpace(line.at(i)))
        ++i;
    for (qsizetype k = i; k < n; ++k) {
        if (isLineTerminator(line.at(k)))
            return false;
    }
    *indent = line.left(indentEnd);
    *item = line.mid(i);
    return true;
}

// The end (one past the closing delimiter) of a delimited run that opens at `pos` with
// `open` repeated `width` times, or -1. The content is at least one character that is neither
// the delimiter character nor a line feed.
qsizetype matchDelimited(const QString &text, qsizetype pos, QChar delim, int width)
{
    const qsizetype n = text.size();
    for (int k = 0; k < width; ++k) {
        if (pos + k >= n || text.at(pos + k) != delim)
            return -1;
    }
    qsizetype j = pos + width;
    const qsizetype contentStart = j;
    while (j < n && text.at(j) != delim && text.at(j) != QLatin1Char('\n'))
        ++j;
    if (j == contentStart || j + width > n)
        return -1;
    for (int k = 0; k < width; ++k) {
        if (text.at(j + k) != delim)
            return -1;
    }
    return j + width;
}

} // namespace

QList<MdBlock> parseMdLite(const QString &text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));

    QList<MdBlock> blocks;
    QStringList pending;
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        blocks.append(MdBlock{MdBlock::Kind::Text, pending.join(QLatin1Char('\n')), false});
        pending.clear();
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (isFence(line)) {
            flush();
            QStringList code;
            qsizetype j = i + 1;
            while (j < lines.size() && !isFence(lines.at(j))) {
                code.append(lines.at(j));
                ++j;
            }
            blocks.append(MdBlock{MdBlock::Kind::Code, code.join(QLatin1Char('\n')), false});
            i = j; // the closing fence (or the end) is skipped
            continue;
        }
        if (isBlank(line)) {
            flush();
            continue;
        }
        QString title;
        if (matchHeading(line, &title)) {
            flush();
            blocks.append(MdBlock{MdBlock::Kind::Text, title, true});
            continue;
        }
        QString indent;
        QString item;
        if (matchBullet(line, &indent, &item)) {
            pending.append(indent + QStringLiteral("\u2022  ") + item);
            continue;
        }
        pending.append(line);
    }
    flush();
    return blocks;
}

QList<MdRun> mdInlineRuns(const QString &text)
{
    QList<MdRun> runs;
    qsizetype plainStart = 0;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        const QChar c = text.at(pos);
        qsizetype end = -1;
        MdRun::Kind kind = MdRun::Kind::Bold;
        int width = 2;
        if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
            end = matchDelimited(text, pos, c, 2);
        } else if (c == QLatin1Char('`')) {
            end = matchDelimited(text, pos, c, 1);
            kind = MdRun::Kind::Code;
            width = 1;
        }
        if (end < 0) {
            ++pos;
            continue;
        }
        if (pos > plainStart)
            runs.append(MdRun{MdRun::Kind::Plain, text.mid(plainStart, pos - plainStart)});
        runs.append(MdRun{kind, text.mid(pos + width, end - pos - 2 * width)});
        pos = end;
        plainStart = end;
    }
    if (plainStart < n)
        runs.append(MdRun{MdRun::Kind::Plain, text.mid(plainStart)});
    return runs;
}

} // namespace quenmar
