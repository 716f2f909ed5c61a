#include "ui/logic/user_agent_text.h"

#include <QRegularExpression>

#include <initializer_list>
#include <utility>

namespace quenmar {

namespace {

using Table = std::initializer_list<std::pair<const char *, const char *>>;

// The name of the first entry whose token `text` holds (or equals, with `whole`); first hit wins.
std::optional<QString> firstHit(const QString &text, Table table, bool whole = false)
{
    for (const auto &[token, name] : table) {
        if (whole ? text == QLatin1String(token) : text.contains(QLatin1String(token)))
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

// Case-sensitive.
std::optional<QString> detectBrowser(const QString &agent)
{
    static const QRegularExpression edge(QStringLiteral("Edg(?:e|A|iOS)?/"));
    if (edge.match(agent).hasMatch())
        return QStringLiteral("Edge");
    return firstHit(agent,
                    {{"OPR/", "Opera"},
                     {"Opera", "Opera"},
                     {"Firefox/", "Firefox"},
                     {"FxiOS/", "Firefox"},
                     {"Chrome/", "Chrome"},
                     {"CriOS/", "Chrome"},
                     {"Safari/", "Safari"}});
}

std::optional<QString> detectOs(const QString &agent)
{
    return firstHit(agent,
                    {{"iPhone", "iOS"},
                     {"iPad", "iPadOS"},
                     {"Android", "Android"},
                     {"CrOS", "ChromeOS"},
                     {"Mac OS X", "macOS"},
                     {"Macintosh", "macOS"},
                     {"Windows NT", "Windows"},
                     {"Linux", "Linux"}});
}

// The platform word of this application's agent; a word outside the table as it stands.
QString platformTitle(const QString &word)
{
    return firstHit(
               word,
               {{"ios", "iOS"}, {"android", "Android"}, {"macos", "macOS"}, {"windows", "Windows"}, {"linux", "Linux"}},
               true)
        .value_or(word);
}

} // namespace

QString describeDevice(const std::optional<QString> &userAgent)
{
    if (!userAgent || userAgent->isEmpty())
        return QStringLiteral("Unknown device");
    const QString &agent = *userAgent;
    if (agent.contains(QLatin1String("quenmar-app"))) {
        static const QRegularExpression own(QStringLiteral(R"(quenmar-app \(([a-z]+)\))"));
        const QRegularExpressionMatch m = own.match(agent);
        if (!m.hasMatch())
            return QStringLiteral("quenmar app");
        return QStringLiteral("quenmar app on ") + platformTitle(m.captured(1));
    }
    // Every request of this application carries the agent above, so there is no second token
    // (an HTTP library's default agent) to recognise it by: Qt's default would begin with
    // "Mozilla/" and read as a browser.
    const std::optional<QString> browser = detectBrowser(agent);
    const std::optional<QString> system = detectOs(agent);
    if (browser && system)
        return *browser + QStringLiteral(" on ") + *system;
    if (browser)
        return *browser;
    if (system)
        return *system;
    return QStringLiteral("Unknown device");
}

QString whenText(int64_t momentMs, const Clock &clock)
{
    const int64_t minutes = (clock.nowMs() - momentMs) / 60000;
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const int64_t hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    return QString::number(hours / 24) + QStringLiteral("d ago");
}

QString flagEmoji(const std::optional<QString> &countryCode)
{
    static const QRegularExpression twoLetters(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2}")));
    if (!countryCode || !twoLetters.match(*countryCode).hasMatch())
        return QString();
    QString out;
    for (const QChar c : countryCode->toUpper()) {
        const char32_t indicator = char32_t(c.unicode()) + 127397;
        out += QString::fromUcs4(&indicator, 1);
    }
    return out;
}

} // namespace quenmar
