#include "core/agent/chat_model.h"

#include "core/session/upload_name.h"
#include "core/text/text_rules.h"
#include "core/wire/strict_json.h"

namespace quenmar {

using wire::Json;

namespace {

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSpaceAt(const QString &s, qsizetype i)
{
    return text::isSpace(s.at(i).unicode());
}

struct PathMatch
{
    qsizetype end = 0;
    QString extension;
};

// The file part of an upload path after s[j] == '/' (the extension as long as it goes, up to
// eight characters).
std::optional<PathMatch> matchUploadName(const QString &s, qsizetype j)
{
    const qsizetype length = uploadNameLength(QStringView(s).mid(j + 1));
    if (length == 0)
        return std::nullopt;
    const qsizetype end = j + 1 + length;
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'), end - 1);
    return PathMatch{end, s.mid(dot + 1, end - dot - 1)};
}

// An upload path occurrence starting at `start`: an optional quote, "/", the shortest run of
// non-white-space characters after which an upload file name follows, and an optional quote.
std::optional<PathMatch> matchUploadPath(const QString &s, qsizetype start)
{
    const qsizetype n = s.size();
    qsizetype p = start;
    if (p < n && isQuote(s.at(p)))
        ++p;
    if (p >= n || s.at(p) != QLatin1Char('/'))
        return std::nullopt;
    for (qsizetype j = p + 1; j < n && !isSpaceAt(s, j); ++j) {
        if (s.at(j) != QLatin1Char('/'))
            continue;
        if (auto m = matchUploadName(s, j)) {
            if (m->end < n && isQuote(s.at(m->end)))
                ++m->end;
            return m;
        }
    }
    return std::nullopt;
}

// Runs of two or more spaces or tabs become one space.
QString squeezeBlanks(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            qsizetype j = i;
            while (j < s.size() && (s.at(j) == QLatin1Char(' ') || s.at(j) == QLatin1Char('\t')))
                ++j;
            if (j - i >= 2)
                out.append(QLatin1Char(' '));
            else
                out.append(c);
            i = j;
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

// Length of an image marker "[Image #<digits>]" at s[i], or 0.
qsizetype imageMarkerAt(const QString &s, qsizetype i)
{
    static const QLatin1String head("[Image #");
    if (QStringView(s).mid(i, head.size()) != head)
        return 0;
    qsizetype p = i + head.size();
    const qsizetype digits = p;
    while (p < s.size() && isAsciiDigit(s.at(p)))
        ++p;
    if (p == digits || p >= s.size() || s.at(p) != QLatin1Char(']'))
        return 0;
    return p + 1 - i;
}

int countImageMarkers(const QString &s)
{
    int count = 0;
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype len = imageMarkerAt(s, i);
        if (len > 0) {
            ++count;
            i += len;
        } else {
            ++i;
        }
    }
    return count;
}

// Every image marker removed together with the white space after it.
QString withoutImageMarkers(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype len = imageMarkerAt(s, i);
        if (len == 0) {
            out.append(s.at(i));
            ++i;
            continue;
        }
        i += len;
        while (i < s.size() && isSpaceAt(s, i))
            ++i;
    }
    return out;
}

// The line without one leading block marker ("#"…"######", ">", "-", "*", "+", "1." or "1)")
// and the white space after it; the line itself when it starts with none.
QString withoutBlockMarker(const QString &line)
{
    const qsizetype n = line.size();
    qsizetype p = 0;
    if (n > 0 && line.at(0) == QLatin1Char('#')) {
        while (p < n && line.at(p) == QLatin1Char('#'))
            ++p;
        if (p > 6)
            return line;
    } else if (n > 0
               && (line.at(0) == QLatin1Char('>') || line.at(0) == QLatin1Char('-') || line.at(0) == QLatin1Char('*')
                   || line.at(0) == QLatin1Char('+'))) {
        p = 1;
    } else if (n > 0 && isAsciiDigit(line.at(0))) {
        while (p < n && isAsciiDigit(line.at(p)))
            ++p;
        if (p >= n || (line.at(p) != QLatin1Char('.') && line.at(p) != QLatin1Char(')')))
            return line;
        ++p;
    } else {
        return line;
    }
    const qsizetype marker = p;
    while (p < n && isSpaceAt(line, p))
        ++p;
    if (p == marker)
        return line;
    return line.mid(p);
}

QByteArray bracketed(const QString &s)
{
    return QByteArrayLiteral("\x1b[200~") + s.toUtf8() + QByteArrayLiteral("\x1b[201~");
}

} // namespace

QList<ChatMsg> chatTimeline(const ChatState &state, const QList<ChatMsg> &local)
{
    if (!state.supported || !state.messages)
        return local;
    const QList<ChatMsg> &log = *state.messages;
    QList<int64_t> claimed;
    QList<ChatMsg> pending;
    for (const ChatMsg &mine : local) {
        if (mine.role != ChatRole::user)
            continue;
        const QString want = text::collapsed(mine.text);
        const ChatMsg *match = nullptr;
        for (const ChatMsg &entry : log) {
            if (entry.role != ChatRole::user || entry.n <= mine.afterN || claimed.contains(entry.n))
                continue;
            const QString have = text::collapsed(entry.text);
            const bool same = mine.attachments.isEmpty() ? have == want : have.contains(want);
            if (same) {
                match = &entry;
                break;
            }
        }
        if (!match || mine.delivery == ChatDelivery::failed)
            pending.append(mine);
        else
            claimed.append(match->n);
    }
    QList<ChatMsg> floating;
    QList<ChatMsg> anchored;
    for (const ChatMsg &msg : pending)
        (msg.afterN == 0 ? floating : anchored).append(msg);

    QList<ChatMsg> out;
    out.reserve(log.size() + pending.size());
    qsizetype next = 0;
    const int64_t first = log.isEmpty() ? 0 : log.first().n;
    while (next < anchored.size() && anchored.at(next).afterN < first)
        out.append(anchored.at(next++));
    for (const ChatMsg &entry : log) {
        out.append(entry);
        while (next < anchored.size() && anchored.at(next).afterN <= entry.n)
            out.append(anchored.at(next++));
    }
    while (next < anchored.size())
        out.append(anchored.at(next++));
    out.append(floating);
    return out;
}

QList<QByteArray> chatChunks(const QString &text, const QStringList &attachments, bool escapeFirst)
{
    const QString t = text::trimmed(text::withoutControls(text::unixLines(text)));
    if (t.isEmpty() && attachments.isEmpty())
        return {};
    QList<QByteArray> chunks;
    if (escapeFirst)
        chunks.append(QByteArray(1, '\x1b'));
    for (const QString &path : attachments)
        chunks.append(bracketed(text::withoutControls(path) + QLatin1Char(' ')));
    if (!t.isEmpty())
        chunks.append(t.contains(QLatin1Char('\n')) ? bracketed(t) : t.toUtf8());
    chunks.append(QByteArray(1, '\r'));
    return chunks;
}

SplitText splitAttachments(const QString &text)
{
    SplitText result;
    QString rest;
    qsizetype copied = 0;
    for (qsizetype pos = 0; pos < text.size();) {
        if (pos == 0 || isSpaceAt(text, pos - 1)) {
            if (const auto m = matchUploadPath(text, pos)) {
                rest.append(QStringView(text).mid(copied, pos - copied));
                result.extensions.append(m->extension);
                pos = copied = m->end;
                continue;
            }
        }
        ++pos;
    }
    if (result.extensions.isEmpty()) {
        result.text = text;
        return result;
    }
    rest.append(QStringView(text).mid(copied));
    result.text = text::trimmed(squeezeBlanks(rest));
    return result;
}

QString attachmentLabel(const QString &extension)
{
    const QString ext = extension.toLower();
    static const QStringList images = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                       QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic"),
                                       QStringLiteral("bmp")};
    if (images.contains(ext))
        return QStringLiteral("Image");
    return QLatin1Char('.') + ext + QStringLiteral(" file");
}

QString chatPreview(const QString &text)
{
    const SplitText split = splitAttachments(text);
    QStringList kept;
    for (const QString &raw : split.text.split(QLatin1Char('\n'))) {
        const QString line = text::trimmed(raw);
        if (line.isEmpty() || line.startsWith(QLatin1String("```")))
            continue;
        kept.append(withoutBlockMarker(line));
    }
    QString joined = kept.join(QLatin1Char(' '));
    joined.remove(QStringLiteral("**"));
    joined.remove(QStringLiteral("__"));
    joined.remove(QLatin1Char('`'));
    const QString preview = text::collapsed(withoutImageMarkers(joined));
    if (!preview.isEmpty())
        return preview;
    const int markers = countImageMarkers(split.text);
    const qsizetype count = markers + split.extensions.size();
    if (count == 0)
        return {};
    if (count > 1)
        return QString::number(count) + QStringLiteral(" files");
    if (split.extensions.size() == 1)
        return attachmentLabel(split.extensions.first());
    return QStringLiteral("Image");
}

QString chatClock(int64_t at, const QDateTime &now)
{
    if (at < 1)
        return {};
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(at, Qt::LocalTime);
    if (!when.isValid())
        return {};
    const QString clock = QString::asprintf("%02d:%02d", when.time().hour(), when.time().minute());
    if (when.date() == now.toLocalTime().date())
        return clock;
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::number(when.date().day()) + QLatin1Char(' ') + QLatin1String(months[when.date().month() - 1])
        + QLatin1Char(' ') + clock;
}

QString chatKey(const QString &machineId, const QString &sessionId)
{
    return machineId + QLatin1Char('|') + sessionId;
}

bool sessionCanChat(const SessionView *view)
{
    if (!view || view->status() == SessionStatus::done || view->status() == SessionStatus::crashed)
        return false;
    return view->hooks() != QStringLiteral("none");
}

SessionViewMode resolveSessionView(bool chatSupported, std::optional<SessionViewMode> chosen, const SessionView *view)
{
    if (!sessionCanChat(view))
        return SessionViewMode::terminal;
    if (chosen)
        return *chosen;
    return chatSupported ? SessionViewMode::chat : SessionViewMode::terminal;
}

} // namespace quenmar
