// quenmar-standin-daemon (and riduvazo, the same program under the daemon's own name): one
// machine of the stand-in fleet, or several in one process.
//
//   quenmar-standin-daemon pair   --server <URL> --code <code> --data <folder> [--label <name>]
//   quenmar-standin-daemon run    --server <URL> --data <folder> [options]
//   quenmar-standin-daemon fleet  [--server <URL>] [--data <machine folder, or folder of them>]... [options]
//   quenmar-standin-daemon enrol  <base64 Ed25519 public key> [--data <folder>]...
//   quenmar-standin-daemon status [--data <folder>]...
//
// As riduvazo, "pair" goes on to run the paired machine, and --data may be left out: the machine
// then gets a new folder in the local fleet's folder ($QUENMAR_FLEET, else the run command's
// build/run-data beside the program, else $TMPDIR/quenmar-fleet). "enrol" and "status" without
// --data act on every machine of that folder.

#include "daemon/daemon.h"
#include "daemon/daemon_crypto.h"
#include "daemon/data_folder.h"
#include "daemon/json_util.h"
#include "daemon/relay_link.h"

#include <QCollator>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace quenmar::standin::daemon;

namespace {

#ifndef QUENMAR_DAEMON_PROGRAM
#define QUENMAR_DAEMON_PROGRAM "quenmar-standin-daemon"
#endif
constexpr char kProgram[] = QUENMAR_DAEMON_PROGRAM;
// As riduvazo the program is the daemon a user installs: pairing goes straight on to running.
constexpr bool kUserFacing = std::string_view(kProgram) == "riduvazo";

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
    std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(text));
    return 1;
}

// The folder of the local fleet's machine folders.
QString fleetFolder()
{
    const QString given = qEnvironmentVariable("QUENMAR_FLEET");
    if (!given.isEmpty())
        return QFileInfo(given).absoluteFilePath();
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/../run-data"));
    if (beside.isDir())
        return beside.canonicalFilePath();
    return QDir::tempPath() + QStringLiteral("/quenmar-fleet");
}

// The paired machines of a fleet folder: the folder itself when it is one, else its sub-folders
// that are, in natural order (machine-2 before machine-10).
QStringList fleetMachines(const QString &folder)
{
    if (QFileInfo::exists(folder + QStringLiteral("/machine.json")))
        return {folder};
    QStringList out;
    for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral("/machine.json")))
            out << folder + QLatin1Char('/') + name;
    }
    QCollator natural;
    natural.setNumericMode(true);
    std::sort(out.begin(), out.end(), [&](const QString &a, const QString &b) { return natural.compare(a, b) < 0; });
    return out;
}

// The machine folders a command acts on: those given with --data, else the local fleet's.
QStringList targetFolders(const QCommandLineParser &p)
{
    const QStringList given = p.values(QStringLiteral("data"));
    return given.isEmpty() ? fleetMachines(fleetFolder()) : given;
}

// A new machine folder in the local fleet's folder: the first free "machine-N".
QString newFleetFolder()
{
    const QString folder = fleetFolder();
    for (int n = 1;; ++n) {
        const QString candidate = folder + QStringLiteral("/machine-%1").arg(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Claims a pairing code; the folder of the paired machine, or nothing after a failure (reported).
std::optional<QString> pairMachine(const QCommandLineParser &p)
{
    const QString server = p.value(QStringLiteral("server"));
    const QString code = p.value(QStringLiteral("code")).trimmed();
    QString folder = p.value(QStringLiteral("data"));
    if (folder.isEmpty() && kUserFacing)
        folder = newFleetFolder();
    if (server.isEmpty() || code.isEmpty() || folder.isEmpty()) {
        fail(QStringLiteral("pair needs --server, --code and --data"));
        return std::nullopt;
    }
    DataFolder data(folder);
    const QString label =
        p.isSet(QStringLiteral("label")) ? p.value(QStringLiteral("label")) : QHostInfo::localHostName();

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
        fail(QStringLiteral("pairing failed: ") + why);
        return std::nullopt;
    }
    const auto id = stringAt(*doc, "machine_id");
    const auto secret = stringAt(*doc, "secret");
    if (!id || !secret || id->isEmpty() || secret->isEmpty()) {
        fail(QStringLiteral("pairing failed: the service answered without machine_id and secret"));
        return std::nullopt;
    }
    data.saveMachine({*id, *secret, base, label});
    data.identity(); // made now, so its fingerprint is fixed from the first run
    std::fprintf(stdout, "paired as machine %s (data in %s)\n", qPrintable(*id), qPrintable(data.path()));
    std::fflush(stdout);
    return data.path();
}

int enrol(const QCommandLineParser &p)
{
    // The key as the enrol command shows it ("enroll <key>"), or with --device.
    QString key = p.value(QStringLiteral("device"));
    const QStringList args = p.positionalArguments();
    if (key.isEmpty() && args.size() == 2)
        key = args[1];
    if (key.isEmpty() || args.size() > 2)
        return fail(QStringLiteral("enroll takes one device key (base64)"));
    const QStringList folders = targetFolders(p);
    if (folders.isEmpty())
        return fail(QStringLiteral("no paired machine in %1: pair one first, or name its folder with --data")
                        .arg(fleetFolder()));
    for (const QString &folder : folders) {
        DataFolder data(folder);
        const bool added = data.enrol(key);
        const auto machine = data.machine();
        std::fprintf(stdout, "%s %s\n", qPrintable(machine ? machine->machineId : data.path()),
                     added ? "device enrolled" : "device was already enrolled");
    }
    return 0;
}

int status(const QCommandLineParser &p)
{
    const QStringList folders = targetFolders(p);
    if (folders.isEmpty())
        return fail(QStringLiteral("no paired machine in %1").arg(fleetFolder()));
    for (const QString &folder : folders) {
        DataFolder data(folder);
        const auto machine = data.machine();
        std::fprintf(stdout, "machine %s \"%s\"\n",
                     qPrintable(machine ? machine->machineId : QStringLiteral("(not paired)")),
                     qPrintable(machine ? machine->label : QString()));
        std::fprintf(stdout, "  data         %s\n", qPrintable(data.path()));
        if (machine)
            std::fprintf(stdout, "  server       %s\n", qPrintable(machine->server));
        // Reading never makes a key: a machine that never ran has none yet.
        if (QFileInfo::exists(data.filePath(QStringLiteral("identity.key"))))
            std::fprintf(stdout, "  fingerprint  %s\n", qPrintable(fingerprint(x25519PublicOf(data.identity()))));
        else
            std::fprintf(stdout, "  fingerprint  (none yet)\n");
        std::fprintf(stdout, "  devices      %lld enrolled\n", static_cast<long long>(data.devices().size()));
    }
    return 0;
}

// The options of a running daemon; an error text when one is malformed.
std::optional<QString> daemonOptions(const QCommandLineParser &p, DaemonOptions &opt, int &maxRetryMs)
{
    opt.build = kBuild;
    bool ok = true;
    if (p.isSet(QStringLiteral("replay-bytes")))
        opt.replayBytes = p.value(QStringLiteral("replay-bytes")).toLongLong(&ok);
    if (!ok || opt.replayBytes < 0)
        return QStringLiteral("--replay-bytes takes a byte count");
    if (p.isSet(QStringLiteral("stats-interval")))
        opt.statsIntervalMs = p.value(QStringLiteral("stats-interval")).toInt(&ok);
    if (!ok)
        return QStringLiteral("--stats-interval takes milliseconds");
    maxRetryMs = 8000;
    if (p.isSet(QStringLiteral("reconnect-max-ms")))
        maxRetryMs = p.value(QStringLiteral("reconnect-max-ms")).toInt(&ok);
    if (!ok || maxRetryMs < 100 || maxRetryMs > 600000)
        return QStringLiteral("--reconnect-max-ms takes milliseconds from 100 to 600000");
    opt.agentAliases = p.values(QStringLiteral("agent-as"));
    opt.agentSimPath = p.value(QStringLiteral("agentsim"));
    opt.demoLimits = p.isSet(QStringLiteral("demo-limits"));
    opt.startSessions = p.values(QStringLiteral("session"));
    if (opt.startSessions.size() > 200)
        return QStringLiteral("--session starts at most 200 sessions");
    opt.logEvents = p.isSet(QStringLiteral("log-events"));
    if (p.isSet(QStringLiteral("uploads-dir")))
        opt.uploadDir = QFileInfo(p.value(QStringLiteral("uploads-dir"))).absoluteFilePath();
    FaultOptions &f = opt.faults;
    f.newIdentity = p.isSet(QStringLiteral("fault-new-identity"));
    f.withholdReplay = p.isSet(QStringLiteral("fault-no-replay"));
    f.withholdKeys = p.isSet(QStringLiteral("fault-no-keys"));
    for (const QString &k : p.values(QStringLiteral("fault-drop")))
        f.drop.insert(k);
    for (const QString &k : p.values(QStringLiteral("fault-delay"))) {
        const int ms = k.section(QLatin1Char('='), 1).toInt(&ok);
        if (!ok || ms < 0 || !k.contains(QLatin1Char('=')))
            return QStringLiteral("--fault-delay takes KIND=MILLISECONDS");
        f.delayMs.insert(k.section(QLatin1Char('='), 0, 0), ms);
    }
    for (const QString &k : p.values(QStringLiteral("fault-refuse")))
        f.refuse.insert(k.section(QLatin1Char('='), 0, 0), k.section(QLatin1Char('='), 1));
    f.filesChunk = p.value(QStringLiteral("fault-files-chunk"));
    if (!f.filesChunk.isEmpty() && f.filesChunk != QLatin1String("short") && f.filesChunk != QLatin1String("misplaced"))
        return QStringLiteral("--fault-files-chunk takes short or misplaced");
    return std::nullopt;
}

// One running machine: its folder, its daemon and its relay link (destroyed in reverse order:
// the link holds its daemon by reference, the daemon its folder).
struct Machine
{
    std::unique_ptr<DataFolder> data;
    std::unique_ptr<Daemon> daemon;
    std::unique_ptr<RelayLink> link;
};

// Runs the machines of `folders` in this process until a signal ends it.
int runMachines(const QCommandLineParser &p, const QStringList &folders)
{
    DaemonOptions opt;
    int maxRetryMs = 8000;
    if (const auto why = daemonOptions(p, opt, maxRetryMs))
        return fail(*why);
    std::vector<Machine> machines;
    for (const QString &folder : folders) {
        Machine m;
        m.data = std::make_unique<DataFolder>(folder);
        const auto record = m.data->machine();
        if (!record)
            return fail(QStringLiteral("%1 is not paired yet: run \"%2 pair\" first")
                            .arg(m.data->path(), QLatin1String(kProgram)));
        QString server = p.value(QStringLiteral("server"));
        if (server.isEmpty())
            server = record->server;
        if (server.isEmpty())
            return fail(QStringLiteral("run needs --server"));
        m.daemon = std::make_unique<Daemon>(*m.data, record->machineId, opt);
        m.link = std::make_unique<RelayLink>(*m.daemon, server, record->machineId, QString::fromLatin1(kBuild),
                                             record->secret);
        m.link->setMaxRetryDelay(maxRetryMs);
        std::fprintf(stdout, "quenmar-standin-daemon: machine %s, key %s, hooks %s\n", qPrintable(record->machineId),
                     qPrintable(fingerprint(m.daemon->identityPublic())), qPrintable(m.daemon->hooksSocketPath()));
        machines.push_back(std::move(m));
    }
    std::fflush(stdout);
    for (Machine &m : machines)
        m.link->start();
    return QCoreApplication::exec();
}

int run(const QCommandLineParser &p)
{
    if (p.value(QStringLiteral("data")).isEmpty())
        return fail(QStringLiteral("run needs --data"));
    return runMachines(p, {p.value(QStringLiteral("data"))});
}

int fleet(const QCommandLineParser &p)
{
    // Each --data is a machine folder or a folder of machine folders; none: the local fleet's.
    QStringList given = p.values(QStringLiteral("data"));
    if (given.isEmpty())
        given << fleetFolder();
    QStringList folders;
    for (const QString &folder : given) {
        const QStringList found = fleetMachines(folder);
        if (found.isEmpty())
            return fail(QStringLiteral("no paired machine in %1").arg(folder));
        for (const QString &machine : found) {
            // One daemon per machine, however the folders were named.
            const QString canonical = QFileInfo(machine).canonicalFilePath();
            if (!folders.contains(canonical))
                folders << canonical;
        }
    }
    return runMachines(p, folders);
}

int pair(const QCommandLineParser &p)
{
    const auto folder = pairMachine(p);
    if (!folder)
        return 1;
    if (!kUserFacing || p.isSet(QStringLiteral("no-run")))
        return 0;
    return runMachines(p, {*folder});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(kProgram));
    // Whoever reads the output (a log file, a test) sees each line as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe(g_signalPipe) == 0) {
        auto *n = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        ::signal(SIGTERM, onSignal);
        ::signal(SIGINT, onSignal);
    }

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("A machine of the stand-in fleet: pair, enroll, status, run or fleet."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("pair, run, fleet, enroll (or enrol) or status"));
    p.addPositionalArgument(QStringLiteral("key"), QStringLiteral("enroll: the device key to enrol (base64)"),
                            QStringLiteral("[key]"));
    p.addOptions({
        {QStringLiteral("server"), QStringLiteral("Base URL of the stand-in service."), QStringLiteral("url")},
        {QStringLiteral("code"), QStringLiteral("Pairing code (pair)."), QStringLiteral("code")},
        {QStringLiteral("label"), QStringLiteral("Machine label (pair; default: host name)."), QStringLiteral("name")},
        {QStringLiteral("data"),
         QStringLiteral(
             "The machine's data folder (fleet: the folder of machine folders; enroll and status: repeatable)."),
         QStringLiteral("folder")},
        {QStringLiteral("no-run"), QStringLiteral("pair: only pair, do not run the machine.")},
        {QStringLiteral("device"), QStringLiteral("Device public key to enrol (base64)."), QStringLiteral("key")},
        {QStringLiteral("replay-bytes"), QStringLiteral("Recent output kept per session (default 262144)."),
         QStringLiteral("bytes")},
        {QStringLiteral("stats-interval"), QStringLiteral("Vitals interval (default 5000)."), QStringLiteral("ms")},
        {QStringLiteral("agent-as"), QStringLiteral("Offer the agent simulator under this name (repeatable)."),
         QStringLiteral("name")},
        {QStringLiteral("agentsim"), QStringLiteral("Path of the agent simulator (default: beside this program)."),
         QStringLiteral("path")},
        {QStringLiteral("demo-limits"), QStringLiteral("Start with usage readings for claude and codex.")},
        {QStringLiteral("session"),
         QStringLiteral("Start a session running this command line with the daemon (repeatable; empty: the shell)."),
         QStringLiteral("command")},
        {QStringLiteral("log-events"),
         QStringLiteral("Print a line for every accepted command and every status change.")},
        {QStringLiteral("uploads-dir"),
         QStringLiteral("Folder of uploaded files (default: uploads in the data folder)."), QStringLiteral("folder")},
        {QStringLiteral("reconnect-max-ms"),
         QStringLiteral("Longest wait between two attempts to reach the relay (default 8000)."), QStringLiteral("ms")},
        {QStringLiteral("fault-new-identity"), QStringLiteral("Start with a new identity key.")},
        {QStringLiteral("fault-no-replay"), QStringLiteral("Announce replays but never send them.")},
        {QStringLiteral("fault-no-keys"), QStringLiteral("Never answer hello or peek.")},
        {QStringLiteral("fault-drop"),
         QStringLiteral("Never send this message kind (repeatable; \"output\" for terminal output)."),
         QStringLiteral("kind")},
        {QStringLiteral("fault-delay"), QStringLiteral("Send this message kind late (repeatable)."),
         QStringLiteral("kind=ms")},
        {QStringLiteral("fault-refuse"), QStringLiteral("Refuse this command kind with an error (repeatable)."),
         QStringLiteral("kind[=message]")},
        {QStringLiteral("fault-files-chunk"),
         QStringLiteral("Spoil every file chunk after the first: one byte short, or from the wrong offset."),
         QStringLiteral("short|misplaced")},
    });
    p.process(app);
    const QStringList args = p.positionalArguments();
    if (args.isEmpty())
        return fail(QStringLiteral("say pair, run, fleet, enroll or status (see --help)"));
    const QString command = args[0];
    const bool takesKey = command == QLatin1String("enrol") || command == QLatin1String("enroll");
    if (args.size() > (takesKey ? 2 : 1))
        return fail(QStringLiteral("%1 takes no argument %2").arg(command, args.last()));
    try {
        if (command == QLatin1String("pair"))
            return pair(p);
        if (takesKey)
            return enrol(p);
        if (command == QLatin1String("status"))
            return status(p);
        if (command == QLatin1String("run"))
            return run(p);
        if (command == QLatin1String("fleet"))
            return fleet(p);
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return fail(QStringLiteral("unknown command ") + args[0]);
}
