#pragma once

// The application's router: the one navigation state (the current location) and the table that
// turns a location into the page that shows it.
//
// The table, in order: "/" the splash, "/login", "/enroll" and "/recovery" the sign-in pages,
// "/machines" the desktop console with the query values "open", "place" and "dock". The phone
// layout's routes always redirect into the console: "/machine/<m>" opens machine m,
// "/files/<m>" its files dock, "/terminal/<m>/<s>" session s of machine m, "/settings" the
// console's settings place. Path values are percent-decoded once before they are used; a
// location that matches no route leads to "/", where the splash decides again.
//
// Going somewhere replaces the location (there is no history). UI thread only.

#include "ui/logic/desk_location.h"

#include <QObject>
#include <QString>

#include <optional>

namespace quenmar {

// Anything pages navigate through.
class Navigator
{
public:
    virtual ~Navigator() = default;
    virtual void go(const QString &location) = 0;
};

struct Route
{
    enum class Page { Splash, Login, Enroll, Recovery, Shell };
    Page page = Page::Splash;
    // The location after redirects.
    QString location = QStringLiteral("/");
    // The console's query values (Shell only).
    DeskQuery query;
    bool operator==(const Route &) const = default;
};

// The route of a location, redirects followed; nullopt when no route matches.
std::optional<Route> matchRoute(const QString &location);

class QuenmarRouter final : public QObject, public Navigator
{
    Q_OBJECT
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)

public:
    // Starts at "/".
    explicit QuenmarRouter(QObject *parent = nullptr);

    QString location() const { return m_route.location; }
    const Route &route() const { return m_route; }

    // Replaces the location with `location`, or with "/" when it matches no route. Every call
    // navigates, also to the location already shown (the page is built again, except the
    // console, which takes new query values in place).
    Q_INVOKABLE void go(const QString &location) override;
    // A page could not be built: back to "/" (once; a failing "/" stays where it is).
    void fail();

Q_SIGNALS:
    void locationChanged();
    // After every go, with the route now current.
    void navigated();

private:
    Route m_route;
};

} // namespace quenmar
