// Choosing the service's base URL: command line over environment over the default, and
// refusing plain http anywhere but on a loopback host.
#include "common/test_main.h"
#include "core/api/api_base_url.h"

#include <QtTest>

using namespace quenmar;

class TestApiBaseUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolves_data();
    void resolves();
    void webSite_data();
    void webSite();
    void installScript_data();
    void installScript();
};

void TestApiBaseUrl::resolves_data()
{
    QTest::addColumn<QStringList>("args"); // after the program name
    QTest::addColumn<QString>("env");      // QUENMAR_API_BASE; "<unset>" leaves it out
    QTest::addColumn<QString>("expected"); // "<refused>" when the URL is refused

    const QString unset = QStringLiteral("<unset>");
    const QString refused = QStringLiteral("<refused>");
    const QString def = QString::fromLatin1(kDefaultApiBaseUrl);

    QTest::newRow("default") << QStringList{} << unset << def;
    QTest::newRow("empty env is unset") << QStringList{} << "" << def;
    QTest::newRow("env") << QStringList{} << "https://api.example.com"
                         << "https://api.example.com";
    QTest::newRow("option") << QStringList{"--api-base", "https://a.example"} << unset << "https://a.example";
    QTest::newRow("option with =") << QStringList{"--api-base=https://a.example"} << unset << "https://a.example";
    QTest::newRow("option wins over env")
        << QStringList{"--verbose", "--api-base", "https://a.example"} << "https://b.example"
        << "https://a.example";
    QTest::newRow("last option wins") << QStringList{"--api-base=https://a.example", "--api-base=https://c.example"}
                                      << unset << "https://c.example";
    QTest::newRow("after -- is not an option") << QStringList{"--", "--api-base=https://a.example"} << unset << def;
    QTest::newRow("option without value") << QStringList{"--api-base"} << unset << refused;
    QTest::newRow("trailing slashes dropped") << QStringList{} << "https://a.example/svc//"
                                              << "https://a.example/svc";
    QTest::newRow("port kept") << QStringList{} << "https://a.example:8443"
                               << "https://a.example:8443";

    // Plain http only on loopback.
    QTest::newRow("http 127.0.0.1") << QStringList{"--api-base", "http://127.0.0.1:4567"} << unset
                                    << "http://127.0.0.1:4567";
    QTest::newRow("http 127.8.9.10") << QStringList{} << "http://127.8.9.10:80"
                                     << "http://127.8.9.10:80";
    QTest::newRow("http localhost") << QStringList{} << "http://LOCALHOST:9/"
                                    << "http://localhost:9";
    QTest::newRow("http ::1") << QStringList{} << "http://[::1]:4567"
                              << "http://[::1]:4567";
    QTest::newRow("http remote host") << QStringList{} << "http://api.example.com" << refused;
    QTest::newRow("http private address") << QStringList{} << "http://192.168.1.2:80" << refused;
    QTest::newRow("http localhost lookalike") << QStringList{} << "http://localhost.example.com" << refused;
    QTest::newRow("http 128.0.0.1") << QStringList{} << "http://128.0.0.1" << refused;
    QTest::newRow("bad env even with default around") << QStringList{} << "http://api.example.com" << refused;
    QTest::newRow("option refused even when env fine")
        << QStringList{"--api-base=http://x.example"} << "https://b.example" << refused;

    // Other shapes.
    QTest::newRow("ws scheme") << QStringList{} << "wss://a.example" << refused;
    QTest::newRow("file scheme") << QStringList{} << "file:///tmp/x" << refused;
    QTest::newRow("no scheme") << QStringList{} << "a.example" << refused;
    QTest::newRow("no host") << QStringList{} << "https:///path" << refused;
    QTest::newRow("user info") << QStringList{} << "https://me:pw@a.example" << refused;
    QTest::newRow("query") << QStringList{} << "https://a.example/?x=1" << refused;
    QTest::newRow("fragment") << QStringList{} << "https://a.example/#f" << refused;
}

void TestApiBaseUrl::resolves()
{
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, expected);

    QProcessEnvironment environment;
    if (env != QLatin1String("<unset>"))
        environment.insert(QString::fromLatin1(kApiBaseEnvVar), env);
    const QStringList arguments = QStringList{"quenmar"} + args;

    if (expected == QLatin1String("<refused>")) {
        QVERIFY_THROWS_EXCEPTION(ApiBaseUrlError, resolveApiBaseUrl(arguments, environment));
    } else {
        QCOMPARE(resolveApiBaseUrl(arguments, environment), expected);
    }
}

void TestApiBaseUrl::webSite_data()
{
    QTest::addColumn<QStringList>("args"); // after the program name
    QTest::addColumn<QString>("env");      // QUENMAR_WEB_BASE; "<unset>" leaves it out
    QTest::addColumn<QString>("api");      // the API base in use
    QTest::addColumn<QString>("expected"); // "<refused>" when refused

    const QString unset = QStringLiteral("<unset>");
    const QString refused = QStringLiteral("<refused>");
    QTest::newRow("the API's origin") << QStringList{} << unset << "https://quenmar.app"
                                      << "https://quenmar.app";
    QTest::newRow("origin drops the API's path") << QStringList{} << unset << "https://api.example/v1/svc"
                                                 << "https://api.example";
    QTest::newRow("origin keeps the port") << QStringList{} << unset << "http://127.0.0.1:4567"
                                           << "http://127.0.0.1:4567";
    QTest::newRow("env") << QStringList{} << "https://www.example/"
                         << "https://api.example"
                         << "https://www.example";
    QTest::newRow("empty env is unset") << QStringList{} << ""
                                        << "https://api.example"
                                        << "https://api.example";
    QTest::newRow("option wins over env") << QStringList{"--web-base", "https://a.example"} << "https://b.example"
                                          << "https://api.example"
                                          << "https://a.example";
    QTest::newRow("option with =") << QStringList{"--web-base=https://a.example/site"} << unset << "https://api.example"
                                   << "https://a.example/site";
    QTest::newRow("the API option is not the site's")
        << QStringList{"--api-base=https://x.example"} << unset << "https://api.example"
        << "https://api.example";
    QTest::newRow("plain http anywhere") << QStringList{} << "http://www.example"
                                         << "https://api.example"
                                         << "http://www.example";
    QTest::newRow("option without value") << QStringList{"--web-base"} << unset << "https://api.example" << refused;
    QTest::newRow("javascript") << QStringList{} << "javascript:alert(1)"
                                << "https://api.example" << refused;
    QTest::newRow("file") << QStringList{} << "file:///etc"
                          << "https://api.example" << refused;
    QTest::newRow("no host") << QStringList{} << "www.example"
                             << "https://api.example" << refused;
    QTest::newRow("user info") << QStringList{} << "https://me:pw@www.example"
                               << "https://api.example" << refused;
    QTest::newRow("query") << QStringList{"--web-base=https://www.example/?a=1"} << unset << "https://api.example"
                           << refused;
}

void TestApiBaseUrl::webSite()
{
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, api);
    QFETCH(QString, expected);

    QProcessEnvironment environment;
    if (env != QLatin1String("<unset>"))
        environment.insert(QString::fromLatin1(kWebBaseEnvVar), env);
    const QStringList arguments = QStringList{"quenmar"} + args;
    if (expected == QLatin1String("<refused>")) {
        QVERIFY_THROWS_EXCEPTION(WebSiteUrlError, resolveWebSiteUrl(arguments, environment, api));
    } else {
        QCOMPARE(resolveWebSiteUrl(arguments, environment, api), expected);
    }
}

void TestApiBaseUrl::installScript_data()
{
    QTest::addColumn<QStringList>("args"); // after the program name
    QTest::addColumn<QString>("env");      // QUENMAR_INSTALL_URL; "<unset>" leaves it out
    QTest::addColumn<QString>("expected"); // "<refused>" when refused

    const QString unset = QStringLiteral("<unset>");
    const QString refused = QStringLiteral("<refused>");
    QTest::newRow("default") << QStringList{} << unset << QString::fromLatin1(kDefaultInstallScriptUrl);
    QTest::newRow("env") << QStringList{} << "https://dl.example/install.sh"
                         << "https://dl.example/install.sh";
    QTest::newRow("option wins") << QStringList{"--install-url=https://a.example/install.sh"} << "https://b.example/x"
                                 << "https://a.example/install.sh";
    QTest::newRow("plain http") << QStringList{} << "http://dl.example/install.sh" << refused;
    QTest::newRow("plain http on loopback too")
        << QStringList{"--install-url", "http://127.0.0.1/install.sh"} << unset << refused;
    QTest::newRow("file") << QStringList{} << "file:///tmp/install.sh" << refused;
    QTest::newRow("user info") << QStringList{} << "https://me:pw@dl.example/install.sh" << refused;
    QTest::newRow("query") << QStringList{} << "https://dl.example/install.sh?x=1" << refused;
    QTest::newRow("option without value") << QStringList{"--install-url"} << unset << refused;
}

void TestApiBaseUrl::installScript()
{
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, expected);
    QProcessEnvironment environment;
    if (env != QLatin1String("<unset>"))
        environment.insert(QString::fromLatin1(kInstallUrlEnvVar), env);
    const QStringList arguments = QStringList{"quenmar"} + args;
    if (expected == QLatin1String("<refused>"))
        QVERIFY_THROWS_EXCEPTION(InstallUrlError, resolveInstallScriptUrl(arguments, environment));
    else
        QCOMPARE(resolveInstallScriptUrl(arguments, environment), expected);
}

QUENMAR_TEST_GUILESS_MAIN(TestApiBaseUrl)
#include "tst_api_base_url.moc"
