#include "ui/logic/quenmar_router.h"

#include <QStringList>
#include <QUrl>

namespace quenmar {

namespace {

// The path's segments, each percent-decoded once ("+" stays a plus: it is a space only in a
// query). An empty segment (a doubled or trailing slash) makes the path match nothing.
std::optional<QStringList> segmentsOf(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (path == QLatin1String("/"))
        return QStringList();
    QStringList out;
    for (const QString &raw : path.mid(1).split(QLatin1Char('/'))) {
        if (raw.isEmpty())
            return std::nullopt;
        out << QUrl::fromPercentEncoding(raw.toUtf8());
    }
    return out;
}

std::optional<QString> redirectOf(const QStringList &s)
{
    DeskTarget target;
    if (s.size() == 2 && s[0] == QLatin1String("machine")) {
        target.machine = s[1];
    } else if (s.size() == 2 && s[0] == QLatin1String("files")) {
        target.machine = s[1];
        target.dock = QStringLiteral("files");
    } else if (s.size() == 3 && s[0] == QLatin1String("terminal")) {
        target.machine = s[1];
        target.session = s[2];
    } else if (s.size() == 1 && s[0] == QLatin1String("settings")) {
        target.place = QStringLiteral("settings");
    } else {
        return std::nullopt;
    }
    return deskLocation(target);
}

} // namespace

std::optional<Route> matchRoute(const QString &location)
{
    const auto [rest, path] = splitLocation(location);
    const std::optional<QStringList> segments = segmentsOf(path);
    if (!segments)
        return std::nullopt;
    const QStringList &s = *segments;
    if (s.isEmpty())
        return Route{Route::Page::Splash, QStringLiteral("/"), {}};
    if (s.size() == 1) {
        if (s[0] == QLatin1String("login"))
            return Route{Route::Page::Login, QStringLiteral("/login"), {}};
        if (s[0] == QLatin1String("enroll"))
            return Route{Route::Page::Enroll, QStringLiteral("/enroll"), {}};
        if (s[0] == QLatin1String("recovery"))
            return Route{Route::Page::Recovery, QStringLiteral("/recovery"), {}};
        if (s[0] == QLatin1String("machines")) {
            const std::optional<DeskQuery> query = parseDeskLocation(rest);
            return Route{Route::Page::Shell, rest, query.value_or(DeskQuery{})};
        }
    }
    if (const std::optional<QString> target = redirectOf(s)) {
        const std::optional<DeskQuery> query = parseDeskLocation(*target);
        return Route{Route::Page::Shell, *target, query.value_or(DeskQuery{})};
    }
    return std::nullopt;
}

QuenmarRouter::QuenmarRouter(QObject *parent) : QObject(parent) {}

void QuenmarRouter::go(const QString &location)
{
    const QString before = m_route.location;
    m_route = matchRoute(location).value_or(Route{});
    if (m_route.location != before)
        Q_EMIT locationChanged();
    Q_EMIT navigated();
}

void QuenmarRouter::fail()
{
    if (m_route.page != Route::Page::Splash)
        go(QStringLiteral("/"));
}

} // namespace quenmar
