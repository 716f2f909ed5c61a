// The route table: each route, the phone routes' redirects into the console with their values
// percent-decoded once and encoded again as query components, and unknown locations falling
// back to the splash.
#include "common/test_main.h"
#include "ui/logic/quenmar_router.h"

#include <QSignalSpy>
#include <QTest>

using namespace quenmar;

Q_DECLARE_METATYPE(Route::Page)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestQuenmarRouter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routes_data();
    void routes();
    void unknown_data();
    void unknown();
    void startsAtSplashAndReplaces();
    void everyGoNavigates();
    void failureGoesToSplashOnce();
};

void TestQuenmarRouter::routes_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<Route::Page>("page");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<std::optional<QString>>("open");
    QTest::addColumn<std::optional<QString>>("place");
    QTest::addColumn<std::optional<QString>>("dock");
    const std::optional<QString> none;
    const auto v = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    using P = Route::Page;

    QTest::newRow("splash") << "/" << P::Splash << "/" << none << none << none;
    QTest::newRow("login") << "/login" << P::Login << "/login" << none << none << none;
    QTest::newRow("enroll") << "/enroll" << P::Enroll << "/enroll" << none << none << none;
    QTest::newRow("recovery") << "/recovery" << P::Recovery << "/recovery" << none << none << none;
    QTest::newRow("a sign-in page ignores a query") << "/login?x=1" << P::Login << "/login" << none << none << none;
    QTest::newRow("console") << "/machines" << P::Shell << "/machines" << none << none << none;
    QTest::newRow("console with its values") << "/machines?open=m%7Cs&dock=files" << P::Shell
                                             << "/machines?open=m%7Cs&dock=files" << v("m|s") << none << v("files");
    QTest::newRow("console place") << "/machines?place=pinned" << P::Shell << "/machines?place=pinned" << none
                                   << v("pinned") << none;
    QTest::newRow("console, plus is a space")
        << "/machines?open=my+box" << P::Shell << "/machines?open=my+box" << v("my box") << none << none;
    QTest::newRow("fragment dropped") << "/machines?place=settings#top" << P::Shell << "/machines?place=settings"
                                      << none << v("settings") << none;

    QTest::newRow("machine") << "/machine/m1" << P::Shell << "/machines?open=m1" << v("m1") << none << none;
    QTest::newRow("files") << "/files/m1" << P::Shell << "/machines?open=m1&dock=files" << v("m1") << none
                           << v("files");
    QTest::newRow("terminal") << "/terminal/m1/s1" << P::Shell << "/machines?open=m1%7Cs1" << v("m1|s1") << none
                              << none;
    QTest::newRow("settings") << "/settings" << P::Shell << "/machines?place=settings" << none << v("settings") << none;
    // Path values are decoded once: "%7C" is a bar, "%20" a space, "%2525" stays "%25"; the
    // redirect encodes them as query components again (bar as %7C, space as "+").
    QTest::newRow("terminal, encoded values")
        << "/terminal/m%7C1/my%20session" << P::Shell << "/machines?open=m%7C1%7Cmy+session" << v("m|1|my session")
        << none << none;
    QTest::newRow("machine, plus stays a plus")
        << "/machine/a+b" << P::Shell << "/machines?open=a%2Bb" << v("a+b") << none << none;
    QTest::newRow("machine, decoded only once")
        << "/machine/x%2525" << P::Shell << "/machines?open=x%2525" << v("x%25") << none << none;
    QTest::newRow("machine, encoded slash")
        << "/machine/a%2Fb" << P::Shell << "/machines?open=a%2Fb" << v("a/b") << none << none;
}

void TestQuenmarRouter::routes()
{
    QFETCH(QString, location);
    QFETCH(Route::Page, page);
    QFETCH(QString, resolved);
    QFETCH(std::optional<QString>, open);
    QFETCH(std::optional<QString>, place);
    QFETCH(std::optional<QString>, dock);

    const std::optional<Route> route = matchRoute(location);
    QVERIFY(route);
    QCOMPARE(route->page, page);
    QCOMPARE(route->location, resolved);
    QCOMPARE(route->query.open, open);
    QCOMPARE(route->query.place, place);
    QCOMPARE(route->query.dock, dock);

    // The router lands where the table says, and the redirected location routes to itself.
    QuenmarRouter router;
    router.go(location);
    QCOMPARE(router.location(), resolved);
    QCOMPARE(matchRoute(resolved), route);
}

void TestQuenmarRouter::unknown_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("empty") << "";
    QTest::newRow("relative") << "login";
    QTest::newRow("unknown path") << "/nowhere";
    QTest::newRow("trailing slash") << "/login/";
    QTest::newRow("doubled slash") << "//login";
    QTest::newRow("machine without id") << "/machine/";
    QTest::newRow("machine with extra segment") << "/machine/m1/more";
    QTest::newRow("terminal without session") << "/terminal/m1";
    QTest::newRow("case matters") << "/Login";
    QTest::newRow("a full URL") << "https://example.com/login";
}

void TestQuenmarRouter::unknown()
{
    QFETCH(QString, location);
    QCOMPARE(matchRoute(location), std::nullopt);
    QuenmarRouter router;
    router.go(QStringLiteral("/login"));
    QSignalSpy navigated(&router, &QuenmarRouter::navigated);
    router.go(location);
    QCOMPARE(router.location(), QStringLiteral("/"));
    QCOMPARE(router.route().page, Route::Page::Splash);
    QCOMPARE(navigated.size(), 1);
}

void TestQuenmarRouter::startsAtSplashAndReplaces()
{
    QuenmarRouter router;
    QCOMPARE(router.location(), QStringLiteral("/"));
    QSignalSpy changed(&router, &QuenmarRouter::locationChanged);
    router.go(QStringLiteral("/login"));
    router.go(QStringLiteral("/recovery"));
    QCOMPARE(router.location(), QStringLiteral("/recovery"));
    QCOMPARE(changed.size(), 2);
}

void TestQuenmarRouter::everyGoNavigates()
{
    // Going to the location already shown builds it again (the splash decides anew); the
    // location itself does not change.
    QuenmarRouter router;
    QSignalSpy changed(&router, &QuenmarRouter::locationChanged);
    QSignalSpy navigated(&router, &QuenmarRouter::navigated);
    router.go(QStringLiteral("/"));
    router.go(QStringLiteral("/nowhere"));
    QCOMPARE(navigated.size(), 2);
    QCOMPARE(changed.size(), 0);
}

void TestQuenmarRouter::failureGoesToSplashOnce()
{
    QuenmarRouter router;
    router.go(QStringLiteral("/enroll"));
    QSignalSpy navigated(&router, &QuenmarRouter::navigated);
    router.fail();
    QCOMPARE(router.location(), QStringLiteral("/"));
    QCOMPARE(navigated.size(), 1);
    // A splash that fails to build does not loop.
    router.fail();
    QCOMPARE(navigated.size(), 1);
}

QUENMAR_TEST_GUILESS_MAIN(TestQuenmarRouter)
#include "tst_quenmar_router.moc"
