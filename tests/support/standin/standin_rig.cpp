#include "standin_rig.h"

#include "core/crypto/primitives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

namespace quenmar::testing {

namespace {

const QString kDemoEmail = QStringLiteral("demo@quenmar.test");
const QString kDemoPassword = QStringLiteral("quenmar-demo-1");

QString program(const char *name)
{
    return QStringLiteral(QUENMAR_BINARY_DIR "/bin/") + QString::fromLatin1(name);
}

void stopProcess(std::unique_ptr<QProcess> &process, QByteArray *out = nullptr)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    if (out)
        *out += process->readAll();
    process.reset();
}

// What every daemon of the rig runs with, before the caller's options.
QStringList rigDaemonArgs()
{
    return {QStringLiteral("--log-events"), QStringLiteral("--reconnect-max-ms"), QStringLiteral("500")};
}

// The text under `key` of an answer; nothing when there is no answer or no such text.
std::optional<QString> textAt(const std::optional<nlohmann::json> &answer, const char *key)
{
    if (!answer || !answer->is_object() || !answer->contains(key) || !(*answer)[key].is_string())
        return std::nullopt;
    return QString::fromStdString((*answer)[key].get<std::string>());
}

QString machineSuffix(const QString &id)
{
    return QStringLiteral(" (machine %1)").arg(id);
}

} // namespace

StandinRig::StandinRig() = default;

QString StandinRig::demoEmail()
{
    return kDemoEmail;
}

QString StandinRig::demoPassword()
{
    return kDemoPassword;
}

StandinRig::~StandinRig()
{
    for (auto &m : m_machines)
        stopProcess(m->daemon);
    stopProcess(m_fleet);
    stopProcess(m_service);
}

bool StandinRig::fail(const QString &why)
{
    m_error = why;
    return false;
}

QByteArray StandinRig::logs()
{
    if (m_service)
        m_serviceOut += m_service->readAll();
    QByteArray all = "--- service\n" + m_serviceOut;
    for (int i = 0; i < machineCount(); ++i) {
        if (!m_machines[size_t(i)]->inFleet)
            all += "\n--- daemon " + QByteArray::number(i) + "\n" + daemonOutput(i);
    }
    if (m_fleet || !m_fleetOut.isEmpty()) {
        if (m_fleet)
            m_fleetOut += m_fleet->readAll();
        all += "\n--- fleet\n" + m_fleetOut;
    }
    return all;
}

// ---- the service --------------------------------------------------------------------------

bool StandinRig::startService(const QStringList &extra)
{
    m_serviceArgs = QStringList{QStringLiteral("--data"),
                                m_serviceDir.path(),
                                QStringLiteral("--demo"),
                                QStringLiteral("--demo-password"),
                                kDemoPassword,
                                QStringLiteral("--password-iterations"),
                                QStringLiteral("1000"),
                                QStringLiteral("--test-control")}
        + extra;
    m_port = 0;
    if (!launchService())
        return false;
    nlohmann::json login;
    login["email"] = kDemoEmail.toStdString();
    login["password"] = kDemoPassword.toStdString();
    const auto token = textAt(post(QStringLiteral("/api/login"), login), "token");
    if (!token)
        return fail(QStringLiteral("the demo account could not sign in"));
    m_token = *token;
    return true;
}

bool StandinRig::launchService()
{
    m_service = std::make_unique<QProcess>();
    m_service->setProcessChannelMode(QProcess::MergedChannels);
    m_service->start(program("quenmar-standin"),
                     QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_port)}
                         + m_serviceArgs);
    if (!m_service->waitForStarted(10000))
        return fail(QStringLiteral("the stand-in service did not start"));
    static const QRegularExpression ready(
        QStringLiteral("^quenmar-standin listening on (http://127\\.0\\.0\\.1:(\\d+))$"),
        QRegularExpression::MultilineOption);
    QByteArray out;
    QString url;
    const bool up = waitUntil([&] {
        out += m_service->readAll();
        const auto match = ready.match(QString::fromUtf8(out));
        if (match.hasMatch()) {
            url = match.captured(1);
            m_port = quint16(match.captured(2).toUInt());
        }
        return match.hasMatch() || m_service->state() != QProcess::Running;
    });
    m_serviceOut += out;
    if (!up || url.isEmpty())
        return fail(QStringLiteral("the stand-in service did not report its address"));
    m_baseUrl = url;
    return true;
}

void StandinRig::stopService()
{
    stopProcess(m_service, &m_serviceOut);
}

bool StandinRig::resumeService()
{
    if (m_serviceArgs.isEmpty() || m_port == 0)
        return fail(QStringLiteral("the service was never started"));
    stopService();
    m_serviceOut += "--- restarted\n";
    return launchService();
}

bool StandinRig::restartService()
{
    stopService();
    return resumeService();
}

std::optional<nlohmann::json> StandinRig::post(const QString &path, const nlohmann::json &body)
{
    return postAs(m_token, path, body);
}

std::optional<nlohmann::json> StandinRig::get(const QString &path)
{
    return getAs(m_token, path);
}

std::optional<nlohmann::json> StandinRig::postAs(const QString &token, const QString &path, const nlohmann::json &body)
{
    return request("POST", path, QByteArray::fromStdString(body.dump()), token);
}

std::optional<nlohmann::json> StandinRig::getAs(const QString &token, const QString &path)
{
    return request("GET", path, QByteArray(), token);
}

std::optional<nlohmann::json> StandinRig::request(const QByteArray &verb, const QString &path, const QByteArray &body,
                                                  const QString &token)
{
    QNetworkAccessManager net;
    QNetworkRequest req(QUrl(m_baseUrl + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    req.setTransferTimeout(15000);
    QNetworkReply *reply = net.sendCustomRequest(req, verb, body);
    waitUntil([reply] { return reply->isFinished(); }, 20000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray text = reply->readAll();
    reply->deleteLater();
    if (status < 200 || status >= 300) {
        m_error = QStringLiteral("%1 %2: HTTP %3 %4")
                      .arg(QString::fromLatin1(verb), path)
                      .arg(status)
                      .arg(QString::fromUtf8(text));
        return std::nullopt;
    }
    const nlohmann::json doc = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (doc.is_discarded())
        return nlohmann::json::object();
    return doc;
}

std::optional<QString> StandinRig::signUp(const QString &email, const QString &password)
{
    nlohmann::json body;
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    return textAt(postAs(QString(), QStringLiteral("/api/signup"), body), "token");
}

bool StandinRig::revokeTokens(const QString &email)
{
    nlohmann::json body;
    body["email"] = email.toStdString();
    return postAs(QString(), QStringLiteral("/standin/revoke"), body).has_value();
}

std::optional<nlohmann::json> StandinRig::links(const QString &machineId)
{
    return getAs(QString(),
                 QStringLiteral("/standin/links?machine=") + QString::fromLatin1(QUrl::toPercentEncoding(machineId)));
}

// ---- relay faults -------------------------------------------------------------------------

bool StandinRig::addFault(const QString &rule)
{
    nlohmann::json body;
    body["rule"] = rule.toStdString();
    return post(QStringLiteral("/standin/fault"), body).has_value();
}

bool StandinRig::clearFaults()
{
    nlohmann::json body;
    body["clear"] = true;
    return post(QStringLiteral("/standin/fault"), body).has_value();
}

bool StandinRig::cutLinks(int index, const QString &side)
{
    nlohmann::json body;
    body["machine"] = machineId(index).toStdString();
    body["side"] = side.toStdString();
    return post(QStringLiteral("/standin/cut"), body).has_value();
}

// ---- machines -----------------------------------------------------------------------------

StandinRig::Machine *StandinRig::machine(int index)
{
    return index >= 0 && index < machineCount() ? m_machines[size_t(index)].get() : nullptr;
}

const StandinRig::Machine *StandinRig::machine(int index) const
{
    return index >= 0 && index < machineCount() ? m_machines[size_t(index)].get() : nullptr;
}

QString StandinRig::machineId(int index) const
{
    const Machine *m = machine(index);
    return m ? m->id : QString();
}

QString StandinRig::daemonData(int index) const
{
    const Machine *m = machine(index);
    return m ? m->data : QString();
}

std::pair<int, QByteArray> StandinRig::runTool(const QStringList &args, const QString &tool)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMAR_FLEET"), fleetFolder());
    process.setProcessEnvironment(env);
    process.start(tool.isEmpty() ? program("quenmar-standin-daemon") : tool, args);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(2000);
        return {-1, process.readAll()};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

QString StandinRig::newMachineFolder()
{
    for (int n = 1;; ++n) {
        const QString folder = fleetFolder() + QStringLiteral("/machine-%1").arg(n);
        if (!QFileInfo::exists(folder))
            return folder;
    }
}

// Pairs the folder `data` as a new machine of the demo account; its id, or an empty text.
QString StandinRig::claimInto(const QString &data, const QString &label)
{
    const auto code = pairingCode(label);
    if (!code)
        return {};
    const auto [rc, out] =
        runTool({QStringLiteral("pair"), QStringLiteral("--server"), m_baseUrl, QStringLiteral("--code"), *code,
                 QStringLiteral("--data"), data, QStringLiteral("--label"), label});
    if (rc != 0) {
        fail(QStringLiteral("pairing failed: ") + QString::fromUtf8(out));
        return {};
    }
    QFile record(data + QStringLiteral("/machine.json"));
    if (!record.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("no machine record"));
        return {};
    }
    const nlohmann::json doc = nlohmann::json::parse(record.readAll().toStdString(), nullptr, false);
    if (!doc.is_object() || !doc.contains("machine_id") || !doc["machine_id"].is_string()) {
        fail(QStringLiteral("unreadable machine record"));
        return {};
    }
    return QString::fromStdString(doc["machine_id"].get<std::string>());
}

std::optional<QString> StandinRig::pairingCode(const QString &label)
{
    nlohmann::json pair;
    pair["label"] = label.toStdString();
    const auto code = textAt(post(QStringLiteral("/api/pair"), pair), "code");
    if (!code)
        fail(QStringLiteral("no pairing code"));
    return code;
}

QString StandinRig::claimMachine(const QString &label)
{
    const auto code = pairingCode(label);
    if (!code)
        return {};
    nlohmann::json claim;
    claim["code"] = code->toStdString();
    claim["label"] = label.toStdString();
    const auto id = textAt(post(QStringLiteral("/daemon/claim"), claim), "machine_id");
    if (!id) {
        fail(QStringLiteral("the pairing code could not be claimed"));
        return {};
    }
    return *id;
}

bool StandinRig::addMachine(const crypto::Device &device, const QStringList &runArgs)
{
    auto m = std::make_unique<Machine>();
    m->data = newMachineFolder();
    m->id = claimInto(m->data, QStringLiteral("e2e"));
    if (m->id.isEmpty())
        return false;
    m->runArgs = runArgs;
    m_machines.push_back(std::move(m));
    const int index = machineCount() - 1;
    return enrol(device, index) && runDaemon(index);
}

bool StandinRig::pairMachine(const QStringList &runArgs, const QString &label)
{
    auto m = std::make_unique<Machine>();
    m->data = newMachineFolder();
    m->id = claimInto(m->data, label);
    if (m->id.isEmpty())
        return false;
    m->runArgs = runArgs;
    m_machines.push_back(std::move(m));
    return runDaemon(machineCount() - 1);
}

bool StandinRig::enrol(const crypto::Device &device, int index)
{
    QStringList args{QStringLiteral("enrol"), crypto::b64(device.pub)};
    for (int i = 0; i < machineCount(); ++i) {
        if (index < 0 || i == index)
            args << QStringLiteral("--data") << daemonData(i);
    }
    if (args.size() == 2)
        return fail(QStringLiteral("no such machine"));
    const auto [rc, out] = runTool(args);
    return rc == 0 || fail(QStringLiteral("enrolment failed: ") + QString::fromUtf8(out));
}

std::unique_ptr<QProcess> StandinRig::daemonProcess(const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    env.insert(QStringLiteral("HOME"), m_homeDir.path());
    env.insert(QStringLiteral("ENV"), QString());
    env.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
    env.insert(QStringLiteral("QUENMAR_FLEET"), fleetFolder());
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(args.first(), args.mid(1));
    return process;
}

// Waits until the daemon in `process` says its relay link is up for machine `index` (reading its
// output into `out`), then until the relay holds that link.
bool StandinRig::waitConnected(QProcess &process, QByteArray &out, int index)
{
    if (!process.waitForStarted(10000))
        return fail(QStringLiteral("the daemon did not start"));
    const QByteArray said = "quenmar-standin-daemon: connected to ";
    const QByteArray whose = machineSuffix(machineId(index)).toUtf8();
    const bool connected = waitUntil([&] {
        out += process.readAll();
        for (qsizetype at = out.indexOf(said); at >= 0; at = out.indexOf(said, at + 1)) {
            const qsizetype end = out.indexOf('\n', at);
            if (end > at && out.mid(at, end - at).endsWith(whose))
                return true;
        }
        return process.state() != QProcess::Running;
    });
    if (!connected || process.state() != QProcess::Running)
        return fail(QStringLiteral("the daemon did not connect"));
    return waitLinked(index);
}

bool StandinRig::runDaemon(int index)
{
    Machine *m = machine(index);
    if (!m)
        return fail(QStringLiteral("no such machine"));
    m->out.clear();
    m->daemon = daemonProcess(QStringList{program("quenmar-standin-daemon"), QStringLiteral("run"),
                                          QStringLiteral("--server"), m_baseUrl, QStringLiteral("--data"), m->data}
                              + rigDaemonArgs() + m->runArgs);
    return waitConnected(*m->daemon, m->out, index);
}

bool StandinRig::linked(int index)
{
    const auto state = links(machineId(index));
    return state && state->value("daemon", false);
}

bool StandinRig::waitLinked(int index)
{
    return waitUntil([&] { return linked(index); }) || fail(QStringLiteral("the relay never saw the daemon"));
}

bool StandinRig::restartDaemon(const QStringList &runArgs)
{
    return restartMachine(0, runArgs);
}

void StandinRig::stopDaemon()
{
    stopMachine(0);
}

void StandinRig::stopMachine(int index)
{
    Machine *m = machine(index);
    if (!m)
        return;
    if (m->inFleet)
        stopFleet();
    else
        stopProcess(m->daemon, &m->out);
}

bool StandinRig::restartMachine(int index, const QStringList &runArgs)
{
    Machine *m = machine(index);
    if (!m)
        return fail(QStringLiteral("no such machine"));
    stopMachine(index);
    const bool gone = waitUntil([&] {
        for (int i = 0; i < machineCount(); ++i) {
            if ((i == index || (m->inFleet && m_machines[size_t(i)]->inFleet)) && linked(i))
                return false;
        }
        return true;
    });
    if (!gone)
        return fail(QStringLiteral("the relay kept the stopped daemon's link"));
    if (m->inFleet) {
        m_fleetArgs = runArgs;
        return runFleet();
    }
    m->runArgs = runArgs;
    return runDaemon(index);
}

bool StandinRig::restartWithNewIdentity(int index, const QStringList &runArgs)
{
    // The option replaces the key on disk: the restarts after this one keep the new key.
    return restartMachine(index, runArgs + QStringList{QStringLiteral("--fault-new-identity")});
}

std::unique_ptr<relay::Relay> StandinRig::connectRelay()
{
    return connectRelay(0);
}

std::unique_ptr<relay::Relay> StandinRig::connectRelay(int index)
{
    nlohmann::json body;
    body["machine"] = machineId(index).toStdString();
    const auto ticket = textAt(post(QStringLiteral("/api/ticket"), body), "ticket");
    if (!ticket) {
        fail(QStringLiteral("no relay ticket"));
        return nullptr;
    }
    return relay::Relay::connect(relay::Relay::baseFromApiBase(m_baseUrl), machineId(index), *ticket);
}

QByteArray StandinRig::daemonOutput(int index)
{
    Machine *m = machine(index);
    if (!m)
        return {};
    if (m->inFleet) {
        if (m_fleet)
            m_fleetOut += m_fleet->readAll();
        return m_fleetOut;
    }
    if (m->daemon)
        m->out += m->daemon->readAll();
    return m->out;
}

int StandinRig::commandCount(const QString &kind, const QString &channel, int index)
{
    const QByteArray line = QStringLiteral("quenmar-standin-daemon: command %1 on \"%2\"%3\n")
                                .arg(kind, channel, machineSuffix(machineId(index)))
                                .toUtf8();
    return int(daemonOutput(index).count(line));
}

QStringList StandinRig::agentMessages(const QString &sessionId, int index) const
{
    QFile log(daemonData(index) + QStringLiteral("/agent-logs/") + sessionId + QStringLiteral(".log"));
    QStringList texts;
    if (!log.open(QIODevice::ReadOnly))
        return texts;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const nlohmann::json entry = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (entry.is_object() && entry.contains("text") && entry["text"].is_string())
            texts << QString::fromStdString(entry["text"].get<std::string>());
    }
    return texts;
}

QString StandinRig::fingerprint(int index)
{
    const auto [rc, out] =
        runTool({QStringLiteral("status"), QStringLiteral("--data"), daemonData(index)}, program("riduvazo"));
    static const QRegularExpression line(QStringLiteral("^\\s*fingerprint\\s+(SHA256:\\S+)$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(out));
    if (rc != 0 || !match.hasMatch()) {
        fail(QStringLiteral("no fingerprint: ") + QString::fromUtf8(out));
        return {};
    }
    return match.captured(1);
}

// ---- a fleet in one process ---------------------------------------------------------------

bool StandinRig::addFleet(const crypto::Device &device, int machines, int sessions, int waiting,
                          const QStringList &runArgs)
{
    if (m_fleet)
        return fail(QStringLiteral("the rig runs one fleet"));
    if (machines < 1 || sessions < 0 || waiting < 0 || waiting > sessions)
        return fail(QStringLiteral("a fleet needs machines, and no more waiting agents than sessions"));
    QStringList enrolArgs{QStringLiteral("enrol"), crypto::b64(device.pub)};
    for (int i = 1; i <= machines; ++i) {
        auto m = std::make_unique<Machine>();
        m->data = newMachineFolder();
        m->id = claimInto(m->data, QStringLiteral("fleet-%1").arg(i));
        if (m->id.isEmpty())
            return false;
        m->inFleet = true;
        enrolArgs << QStringLiteral("--data") << m->data;
        m_machines.push_back(std::move(m));
    }
    const auto [rc, out] = runTool(enrolArgs);
    if (rc != 0)
        return fail(QStringLiteral("enrolment failed: ") + QString::fromUtf8(out));
    m_fleetArgs = runArgs;
    m_fleetSessionArgs.clear();
    for (int j = 1; j <= sessions; ++j) {
        // The agents go straight to their permission question.
        m_fleetSessionArgs << QStringLiteral(
            "--session") << (j <= waiting ? QStringLiteral("claude --prompt 'task %1' --step-ms 0").arg(j) : QString());
    }
    if (waiting > 0)
        m_fleetSessionArgs << QStringLiteral("--agent-as") << QStringLiteral("claude");
    // The waiting agents the fleet must show before it counts as started.
    m_fleetWaiting = waiting;
    return runFleet();
}

bool StandinRig::runFleet()
{
    QStringList args{program("quenmar-standin-daemon"), QStringLiteral("fleet"), QStringLiteral("--server"), m_baseUrl};
    for (const auto &m : m_machines) {
        if (m->inFleet)
            args << QStringLiteral("--data") << m->data;
    }
    m_fleetOut.clear();
    m_fleet = daemonProcess(args + rigDaemonArgs() + m_fleetSessionArgs + m_fleetArgs);
    for (int i = 0; i < machineCount(); ++i) {
        if (m_machines[size_t(i)]->inFleet && !waitConnected(*m_fleet, m_fleetOut, i))
            return false;
    }
    // Every agent of every machine has asked its question.
    const bool asked = waitUntil(
        [&] {
            m_fleetOut += m_fleet->readAll();
            for (int i = 0; i < machineCount(); ++i) {
                if (!m_machines[size_t(i)]->inFleet)
                    continue;
                for (int j = 1; j <= m_fleetWaiting; ++j) {
                    const QByteArray line =
                        QStringLiteral("quenmar-standin-daemon: status waiting on \"s-start%1\"%2\n")
                            .arg(j)
                            .arg(machineSuffix(machineId(i)))
                            .toUtf8();
                    if (!m_fleetOut.contains(line))
                        return false;
                }
            }
            return true;
        },
        60000);
    return asked || fail(QStringLiteral("the fleet's agents did not all ask"));
}

void StandinRig::stopFleet()
{
    stopProcess(m_fleet, &m_fleetOut);
}

// ---- the commands the application shows ---------------------------------------------------

QString StandinRig::pairingCommand(const QString &label)
{
    nlohmann::json body;
    body["label"] = label.toStdString();
    const auto command = textAt(post(QStringLiteral("/api/pair"), body), "command");
    if (!command)
        fail(QStringLiteral("no pairing command"));
    return command.value_or(QString());
}

bool StandinRig::runPairingCommand(const QString &line, const QStringList &runArgs)
{
    const QStringList words = QProcess::splitCommand(line);
    if (words.size() < 2 || words[0] != QLatin1String("riduvazo") || words[1] != QLatin1String("pair"))
        return fail(QStringLiteral("not a riduvazo pairing command: ") + line);
    auto m = std::make_unique<Machine>();
    m->data = newMachineFolder();
    m->runArgs = runArgs;
    m->daemon = daemonProcess(QStringList{program("riduvazo")} + words.mid(1)
                              + QStringList{QStringLiteral("--data"), m->data} + rigDaemonArgs() + runArgs);
    if (!m->daemon->waitForStarted(10000))
        return fail(QStringLiteral("riduvazo did not start"));
    static const QRegularExpression paired(QStringLiteral("^paired as machine (\\S+)"),
                                           QRegularExpression::MultilineOption);
    Machine *raw = m.get();
    const bool done = waitUntil([&] {
        raw->out += raw->daemon->readAll();
        const auto match = paired.match(QString::fromUtf8(raw->out));
        if (match.hasMatch())
            raw->id = match.captured(1);
        return match.hasMatch() || raw->daemon->state() != QProcess::Running;
    });
    if (!done || raw->id.isEmpty()) {
        raw->out += raw->daemon->readAll();
        return fail(QStringLiteral("riduvazo did not pair: ") + QString::fromUtf8(raw->out));
    }
    m_machines.push_back(std::move(m));
    const int index = machineCount() - 1;
    return waitConnected(*raw->daemon, raw->out, index);
}

std::pair<int, QString> StandinRig::runCommand(const QString &line)
{
    const QStringList words = QProcess::splitCommand(line);
    if (words.isEmpty() || words[0] != QLatin1String("riduvazo"))
        return {-1, QStringLiteral("not a riduvazo command: ") + line};
    const auto [rc, out] = runTool(words.mid(1), program("riduvazo"));
    return {rc, QString::fromUtf8(out)};
}

} // namespace quenmar::testing
