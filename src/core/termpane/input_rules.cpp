#include "core/termpane/input_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quenmar::termpane {

void CtrlLatch::toggle()
{
    m_armed = !m_armed;
    Q_EMIT changed();
}

bool CtrlLatch::take()
{
    const bool was = m_armed;
    m_armed = false;
    if (was)
        Q_EMIT changed();
    return was;
}

const QList<SpecialKey> &specialKeys()
{
    static const QList<SpecialKey> keys = {
        {QStringLiteral("esc"), QStringLiteral("Escape"), QStringLiteral("Esc"), "\x1b", {}, false, false, 0},
        {QStringLiteral("tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), "\t", {}, false, false, 0},
        {QStringLiteral("shift-tab"),
         QStringLiteral("Shift Tab"),
         QStringLiteral("⇧Tab"),
         "\x1b[Z",
         {},
         false,
         false,
         0},
        {QStringLiteral("ctrl"), QStringLiteral("Control"), QStringLiteral("Ctrl"), {}, {}, false, false, 0},
        {QStringLiteral("ctrl-c"), QStringLiteral("Control C"), QStringLiteral("^C"), "\x03", {}, false, false, 0},
        {QStringLiteral("pgup"), QStringLiteral("Page up"), QStringLiteral("PgUp"), "\x1b[5~", {}, true, false, 0},
        {QStringLiteral("pgdn"), QStringLiteral("Page down"), QStringLiteral("PgDn"), "\x1b[6~", {}, true, false, 0},
        {QStringLiteral("left"), QStringLiteral("Left"), {}, "\x1b[D", "\x1b[1;5D", true, false, 1},
        {QStringLiteral("up"), QStringLiteral("Up"), {}, "\x1b[A", "\x1b[1;5A", true, false, 1},
        {QStringLiteral("down"), QStringLiteral("Down"), {}, "\x1b[B", "\x1b[1;5B", true, false, 1},
        {QStringLiteral("right"), QStringLiteral("Right"), {}, "\x1b[C", "\x1b[1;5C", true, false, 1},
        {QStringLiteral("keyboard"), QStringLiteral("Show keyboard"), {}, {}, {}, false, false, 1},
        {QStringLiteral("enter"), QStringLiteral("Enter"), {}, "\r", {}, false, true, 1},
    };
    return keys;
}

const SpecialKey *specialKey(const QString &id)
{
    for (const SpecialKey &k : specialKeys()) {
        if (k.id == id)
            return &k;
    }
    return nullptr;
}

QByteArray specialKeyBytes(const SpecialKey &key, bool ctrl)
{
    return ctrl && !key.ctrlBytes.isEmpty() ? key.ctrlBytes : key.bytes;
}

CapPress::CapPress(Clock &clock, bool repeats, std::function<void()> fire)
    : m_clock(clock), m_repeats(repeats), m_fire(std::move(fire))
{
}

void CapPress::press()
{
    m_pressed = true;
    m_timer.reset();
    if (!m_repeats)
        return;
    m_fire();
    m_timer = m_clock.singleShot(kRepeatDelay, [this] {
        m_fire();
        m_timer = m_clock.repeating(kRepeatInterval, [this] { m_fire(); });
    });
}

void CapPress::release()
{
    const bool was = m_pressed;
    m_timer.reset();
    m_pressed = false;
    if (was && !m_repeats)
        m_fire();
}

void CapPress::cancel()
{
    m_timer.reset();
    m_pressed = false;
}

QString qzWordSeparators()
{
    return QStringLiteral(" \t\"'`()[]{}<>,;\u2502\u2503|");
}

namespace {

const QRegularExpression &addressPattern()
{
    static const QRegularExpression re(QStringLiteral("https?://[^\\s<>\"'`)\\]}\u2502]+"));
    return re;
}

} // namespace

std::optional<QUrl> selectionLink(const QString &text)
{
    const QString t = text.trimmed();
    const auto m = addressPattern().match(t);
    if (!m.hasMatch() || m.capturedStart() != 0 || m.capturedEnd() != t.size())
        return std::nullopt;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<std::pair<int, int>> urlSpanAt(const QString &line, int from, int to)
{
    auto it = addressPattern().globalMatch(line);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart() <= from && m.capturedEnd() >= to) {
            int end = int(m.capturedEnd());
            const int start = int(m.capturedStart());
            while (end > start && QStringLiteral(".,:;!?").contains(line.at(end - 1)))
                --end;
            return std::pair{start, end};
        }
    }
    return std::nullopt;
}

QList<media::UploadItem> droppedItems(const QList<QUrl> &urls, const std::function<void(QString)> &onMessage)
{
    QList<media::UploadItem> items;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(QDir::cleanPath(path));
        if (info.isDir()) {
            if (onMessage)
                onMessage(QStringLiteral("%1 is a folder").arg(info.fileName()));
            continue;
        }
        items.append(media::fileUploadItem(path));
    }
    return items;
}

} // namespace quenmar::termpane
