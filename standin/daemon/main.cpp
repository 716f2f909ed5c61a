// quenmar-standin-daemon: one machine of the stand-in fleet.
//
//   quenmar-standin-daemon pair  --server <URL> --code <code> --data <folder> [--label <name>]
//   quenmar-standin-daemon run   --server <URL> --data <folder> [options]
//   quenmar-standin-daemon enrol --data <folder> --device <base64 Ed25519 public key>

#include "daemon.h"
#include "daemon_crypto.h"
#include "data_folder.h"
#include "json_util.h"
#include "relay_link.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace quenmar::standin::daemon;

namespace {

constexpr char kBuild[] = "0.1.0";
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &c, 1);
    (void)ignored;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "quenmar-standin-daemon: %s\n", qPrintable(text));
    return 1;
}

int pair(const QCommandLineParser &p)
{
    const QString server = p.value(QStringLiteral("server"));
    const QString code = p.value(QStringLiteral("code")).trimmed();
    if (server.isEmpty() || code.isEmpty() || p.value(QStringLiteral("data")).isEmpty())
        return fail(QStringLiteral("pair needs --server, --code and --data"));
    DataFolder data(p.value(QStringLiteral("data")));
    const QString label = p.isSet(QStringLiteral("label")) ? p.value(QStringLiteral("label")) : QHostInfo::localHostName();

    OrderedJson body;
    body["code"] = code.toStdString();
    body["label"] = label.toStdString();
    body["build"] = kBuild;
    QString base = server;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(base + QStringLiteral("/daemon/claim")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setTransferTimeout(20000);
    QNetworkReply *reply = nam.post(req, dumpJson(body));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    const auto doc = parseObject(answer);
    if (status != 200 || !doc) {
        QString why = doc ? stringAt(*doc, "error").value_or(QString()) : QString();
        if (why.isEmpty())
            why = status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
        return fail(QStringLiteral("pairing failed: ") + why);
    }
    const auto id = stringAt(*doc, "machine_id");
    const auto secret = stringAt(*doc, "secret");
    if (!id || !secret || id->isEmpty() || secret->isEmpty())
        return fail(QStringLiteral("pairing failed: the service answered without machine_id and secret"));
    data.saveMachine({*id, *secret, base, label});
    data.identity(); // made now, so its fingerprint is fixed from the first run
    std::fprintf(stdout, "paired as machine %s\n", qPrintable(*id));
    return 0;
}

int enrol(const QCommandLineParser &p)
{
    if (p.value(QStringLiteral("data")).isEmpty() || p.value(QStringLiteral("device")).isEmpty())
        return fail(QStringLiteral("enrol needs --data and --device"));
    DataFolder data(p.value(QStringLiteral("data")));
    const bool added = data.enrol(p.value(QStringLiteral("device")));
    std::fprintf(stdout, added ? "device enrolled\n" : "device was already enrolled\n");
    return 0;
}

int run(const QCommandLineParser &p)
{
    if (p.value(QStringLiteral("data")).isEmpty())
        return fail(QStringLiteral("run needs --data"));
    DataFolder data(p.value(QStringLiteral("data")));
    const auto machine = data.machine();
    if (!machine)
        return fail(QStringLiteral("not paired yet: run \"quenmar-standin-daemon pair\" first"));
    QString server = p.value(QStringLiteral("server"));
    if (server.isEmpty())
        server = machine->server;
    if (server.isEmpty())
        return fail(QStringLiteral("run needs --server"));

    DaemonOptions opt;
    opt.build = kBuild;
    bool ok = true;
    if (p.isSet(QStringLiteral("replay-bytes")))
        opt.replayBytes = p.value(QStringLiteral("replay-bytes")).toLongLong(&ok);
    if (!ok || opt.replayBytes < 0)
        return fail(QStringLiteral("--replay-bytes takes a byte count"));
    if (p.isSet(QStringLiteral("stats-interval")))
        opt.statsIntervalMs = p.value(QStringLiteral("stats-interval")).toInt(&ok);
    if (!ok)
        return fail(QStringLiteral("--stats-interval takes milliseconds"));
    opt.agentAliases = p.values(QStringLiteral("agent-as"));
    opt.agentSimPath = p.value(QStringLiteral("agentsim"));
    opt.demoLimits = p.isSet(QStringLiteral("demo-limits"));
    FaultOptions &f = opt.faults;
    f.newIdentity = p.isSet(QStringLiteral("fault-new-identity"));
    f.withholdReplay = p.isSet(QStringLiteral("fault-no-replay"));
    f.withholdKeys = p.isSet(QStringLiteral("fault-no-keys"));
    for (const QString &k : p.values(QStringLiteral("fault-drop")))
        f.drop.insert(k);
    for (const QString &k : p.values(QStringLiteral("fault-delay"))) {
        const int ms = k.section(QLatin1Char('='), 1).toInt(&ok);
        if (!ok || ms < 0 || !k.contains(QLatin1Char('=')))
            return fail(QStringLiteral("--fault-delay takes KIND=MILLISECONDS"));
        f.delayMs.insert(k.section(QLatin1Char('='), 0, 0), ms);
    }
    for (const QString &k : p.values(QStringLiteral("fault-refuse")))
        f.refuse.insert(k.section(QLatin1Char('='), 0, 0), k.section(QLatin1Char('='), 1));
    f.filesChunk = p.value(QStringLiteral("fault-files-chunk"));
    if (!f.filesChunk.isEmpty() && f.filesChunk != QLatin1String("short") && f.filesChunk != QLatin1String("misplaced"))
        return fail(QStringLiteral("--fault-files-chunk takes short or misplaced"));

    Daemon daemon(data, machine->machineId, opt);
    RelayLink link(daemon, server, machine->machineId, QString::fromLatin1(kBuild), machine->secret);
    std::fprintf(stdout, "quenmar-standin-daemon: machine %s, key %s, hooks %s\n", qPrintable(machine->machineId),
                 qPrintable(fingerprint(daemon.identityPublic())), qPrintable(daemon.hooksSocketPath()));
    std::fflush(stdout);
    link.start();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenmar-standin-daemon"));
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe(g_signalPipe) == 0) {
        auto *n = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        ::signal(SIGTERM, onSignal);
        ::signal(SIGINT, onSignal);
    }

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("One machine of the stand-in fleet: pair, enrol or run."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("pair, run or enrol"));
    p.addOptions({
        {QStringLiteral("server"), QStringLiteral("Base URL of the stand-in service."), QStringLiteral("url")},
        {QStringLiteral("code"), QStringLiteral("Pairing code (pair)."), QStringLiteral("code")},
        {QStringLiteral("label"), QStringLiteral("Machine label (pair; default: host name)."), QStringLiteral("name")},
        {QStringLiteral("data"), QStringLiteral("The daemon's data folder."), QStringLiteral("folder")},
        {QStringLiteral("device"), QStringLiteral("Device public key to enrol (base64)."), QStringLiteral("key")},
        {QStringLiteral("replay-bytes"), QStringLiteral("Recent output kept per session (default 262144)."), QStringLiteral("bytes")},
        {QStringLiteral("stats-interval"), QStringLiteral("Vitals interval (default 5000)."), QStringLiteral("ms")},
        {QStringLiteral("agent-as"), QStringLiteral("Offer the agent simulator under this name (repeatable)."), QStringLiteral("name")},
        {QStringLiteral("agentsim"), QStringLiteral("Path of the agent simulator (default: beside this program)."), QStringLiteral("path")},
        {QStringLiteral("demo-limits"), QStringLiteral("Start with usage readings for claude and codex.")},
        {QStringLiteral("fault-new-identity"), QStringLiteral("Start with a new identity key.")},
        {QStringLiteral("fault-no-replay"), QStringLiteral("Announce replays but never send them.")},
        {QStringLiteral("fault-no-keys"), QStringLiteral("Never answer hello or peek.")},
        {QStringLiteral("fault-drop"), QStringLiteral("Never send this message kind (repeatable; \"output\" for terminal output)."), QStringLiteral("kind")},
        {QStringLiteral("fault-delay"), QStringLiteral("Send this message kind late (repeatable)."), QStringLiteral("kind=ms")},
        {QStringLiteral("fault-refuse"), QStringLiteral("Refuse this command kind with an error (repeatable)."), QStringLiteral("kind[=message]")},
        {QStringLiteral("fault-files-chunk"), QStringLiteral("Spoil every file chunk after the first: one byte short, or from the wrong offset."), QStringLiteral("short|misplaced")},
    });
    p.process(app);
    const QStringList args = p.positionalArguments();
    if (args.size() != 1)
        return fail(QStringLiteral("say pair, run or enrol (see --help)"));
    try {
        if (args[0] == QLatin1String("pair"))
            return pair(p);
        if (args[0] == QLatin1String("enrol") || args[0] == QLatin1String("enroll"))
            return enrol(p);
        if (args[0] == QLatin1String("run"))
            return run(p);
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return fail(QStringLiteral("unknown command ") + args[0]);
}
