// quenmar-standin: the stand-in service (account API and relay) for tests and the local run.

#include "service/crypto_util.h"
#include "service/service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

using namespace quenmar::standin;

namespace {

constexpr char kDemoEmail[] = "demo@quenmar.test";
// The demo account's password unless --demo-password gives another.
constexpr char kDefaultDemoPassword[] = "quenmar-demo-1";

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int fail(const QString &message)
{
    std::fputs(qPrintable(QStringLiteral("quenmar-standin: ") + message + QLatin1Char('\n')), stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenmar-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in service: account API and relay on one loopback port."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Loopback address and port to listen on (port 0 picks a free one)."),
                                    QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder of the service's database."),
                                  QStringLiteral("folder"));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Create the account %1 when it does not exist.").arg(QLatin1String(kDemoEmail)));
    const QCommandLineOption demoPassword(QStringLiteral("demo-password"),
                                          QStringLiteral("Password of a newly created demo account."),
                                          QStringLiteral("password"), QLatin1String(kDefaultDemoPassword));
    const QCommandLineOption demoPairFile(
        QStringLiteral("demo-pair-code-file"),
        QStringLiteral("After start, write a fresh pairing code of the demo account to this file."),
        QStringLiteral("path"));
    const QCommandLineOption demoPairCount(
        QStringLiteral("demo-pair-count"),
        QStringLiteral("How many pairing codes --demo-pair-code-file gets, one a line (default 1)."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption fault(
        QStringLiteral("fault"),
        QStringLiteral("Relay fault to inject (repeatable), e.g. drop:type=33,dir=down,every=2."),
        QStringLiteral("spec"));
    const QCommandLineOption iterations(
        QStringLiteral("password-iterations"),
        QStringLiteral("PBKDF2 rounds for new password hashes (tests only; default 600000)."), QStringLiteral("n"),
        QString::number(kDefaultPasswordIterations));
    const QCommandLineOption baseUrl(
        QStringLiteral("base-url"),
        QStringLiteral("Public base URL (default http://<listen address>); its host is the passkey relying party."),
        QStringLiteral("url"));
    const QCommandLineOption latestBuild(QStringLiteral("latest-build"),
                                         QStringLiteral("Daemon build announced as the newest in the machine list."),
                                         QStringLiteral("text"));
    const QCommandLineOption seenInterval(
        QStringLiteral("seen-interval-ms"),
        QStringLiteral("How often a linked machine's last_seen is refreshed (default 10000)."), QStringLiteral("ms"),
        QStringLiteral("10000"));
    const QCommandLineOption testControl(
        QStringLiteral("test-control"),
        QStringLiteral("Enable POST /standin/fault and /standin/clock (relay faults and clock for tests)."));
    parser.addOptions({listen, data, demo, demoPassword, demoPairFile, demoPairCount, fault, iterations, baseUrl,
                       latestBuild, seenInterval, testControl});
    parser.process(app);

    ServiceOptions options;
    const QString listenText = parser.value(listen);
    const int colon = listenText.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return fail(QStringLiteral("--listen wants host:port"));
    QString host = listenText.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    bool ok = false;
    const uint port = listenText.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535 || !options.address.setAddress(host))
        return fail(QStringLiteral("--listen wants host:port, got %1").arg(listenText));
    if (!options.address.isLoopback())
        return fail(QStringLiteral("the stand-in listens on loopback addresses only"));
    options.port = quint16(port);

    options.dataDir = parser.value(data);
    if (options.dataDir.isEmpty())
        return fail(QStringLiteral("--data <folder> is required"));
    options.faults = parser.values(fault);
    options.passwordIterations = parser.value(iterations).toInt(&ok);
    if (!ok || options.passwordIterations < 1)
        return fail(QStringLiteral("--password-iterations wants a positive number"));
    options.baseUrl = parser.value(baseUrl);
    options.latestBuild = parser.value(latestBuild);
    options.testControl = parser.isSet(testControl);
    options.seenIntervalMs = parser.value(seenInterval).toInt(&ok);
    if (!ok || options.seenIntervalMs < 10 || options.seenIntervalMs > 3600000)
        return fail(QStringLiteral("--seen-interval-ms wants a number from 10 to 3600000"));

    Service service;
    QString error;
    if (!service.start(options, &error))
        return fail(error);

    const int pairCount = parser.value(demoPairCount).toInt(&ok);
    if (!ok || pairCount < 1 || pairCount > 100)
        return fail(QStringLiteral("--demo-pair-count wants a number from 1 to 100"));
    const bool wantDemo = parser.isSet(demo);
    if (parser.isSet(demoPairFile) && !wantDemo)
        return fail(QStringLiteral("--demo-pair-code-file needs --demo"));
    if (wantDemo) {
        try {
            const QString password = parser.value(demoPassword);
            if (password.size() < 8)
                return fail(QStringLiteral("--demo-password needs at least 8 characters"));
            if (!service.api().createAccount(QLatin1String(kDemoEmail), password).isEmpty())
                say(QStringLiteral("quenmar-standin demo account %1 password %2")
                        .arg(QLatin1String(kDemoEmail), password));
            else
                say(QStringLiteral("quenmar-standin demo account %1 (already present)").arg(QLatin1String(kDemoEmail)));
            if (parser.isSet(demoPairFile)) {
                const QString account = service.api().accountIdByEmail(QLatin1String(kDemoEmail));
                QByteArray codes;
                for (int i = 0; i < pairCount; ++i)
                    codes += service.api().createPairing(account, QString()).first.toUtf8() + '\n';
                QSaveFile file(parser.value(demoPairFile));
                if (!file.open(QIODevice::WriteOnly) || file.write(codes) < 0 || !file.commit())
                    return fail(QStringLiteral("cannot write %1").arg(parser.value(demoPairFile)));
                QFile::setPermissions(parser.value(demoPairFile), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
        } catch (const DbError &e) {
            return fail(QStringLiteral("demo account: %1").arg(e.message));
        }
    }

    say(QStringLiteral("quenmar-standin listening on %1").arg(service.baseUrl()));
    return app.exec();
}
