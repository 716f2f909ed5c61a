#include "standin_rig.h"

#include "crypto/primitives.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>

namespace quenmar::testing {

namespace {

const QString kDemoEmail = QStringLiteral("demo@quenmar.test");
const QString kDemoPassword = QStringLiteral("quenmar-demo-1");

QString program(const char *name)
{
    return QStringLiteral(QUENMAR_BINARY_DIR "/bin/") + QString::fromLatin1(name);
}

void stopProcess(std::unique_ptr<QProcess> &process)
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
    process.reset();
}

} // namespace

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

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
    stopDaemon();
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
    if (m_daemon)
        m_daemonOut += m_daemon->readAll();
    return "--- service\n" + m_serviceOut + "\n--- daemon\n" + m_daemonOut;
}

bool StandinRig::startService(const QStringList &extra)
{
    m_service = std::make_unique<QProcess>();
    m_service->setProcessChannelMode(QProcess::MergedChannels);
    m_service->start(program("quenmar-standin"),
                     QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"),
                                 m_serviceDir.path(), QStringLiteral("--demo"), QStringLiteral("--demo-password"),
                                 kDemoPassword, QStringLiteral("--password-iterations"), QStringLiteral("1000"),
                                 QStringLiteral("--test-control")}
                         + extra);
    if (!m_service->waitForStarted(10000))
        return fail(QStringLiteral("the stand-in service did not start"));
    static const QRegularExpression ready(QStringLiteral("^quenmar-standin listening on (http://127\\.0\\.0\\.1:\\d+)$"),
                                          QRegularExpression::MultilineOption);
    const bool up = waitUntil([&] {
        m_serviceOut += m_service->readAll();
        const auto match = ready.match(QString::fromUtf8(m_serviceOut));
        if (match.hasMatch())
            m_baseUrl = match.captured(1);
        return match.hasMatch() || m_service->state() != QProcess::Running;
    });
    if (!up || m_baseUrl.isEmpty())
        return fail(QStringLiteral("the stand-in service did not report its address"));
    nlohmann::json login;
    login["email"] = kDemoEmail.toStdString();
    login["password"] = kDemoPassword.toStdString();
    const auto answer = post(QStringLiteral("/api/login"), login);
    if (!answer || !answer->contains("token") || !(*answer)["token"].is_string())
        return fail(QStringLiteral("the demo account could not sign in"));
    m_token = QString::fromStdString((*answer)["token"].get<std::string>());
    return true;
}

std::pair<int, QByteArray> StandinRig::runTool(const QStringList &args)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program("quenmar-standin-daemon"), args);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return {-1, tool.readAll()};
    }
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAll()};
}

QString StandinRig::claimMachine(const QString &label)
{
    nlohmann::json pair;
    pair["label"] = label.toStdString();
    const auto pairing = post(QStringLiteral("/api/pair"), pair);
    if (!pairing || !pairing->contains("code") || !(*pairing)["code"].is_string()) {
        fail(QStringLiteral("no pairing code"));
        return {};
    }
    nlohmann::json claim;
    claim["code"] = (*pairing)["code"];
    claim["label"] = label.toStdString();
    const auto claimed = post(QStringLiteral("/daemon/claim"), claim);
    if (!claimed || !claimed->contains("machine_id") || !(*claimed)["machine_id"].is_string()) {
        fail(QStringLiteral("the pairing code could not be claimed"));
        return {};
    }
    return QString::fromStdString((*claimed)["machine_id"].get<std::string>());
}

bool StandinRig::addMachine(const crypto::Device &device, const QStringList &runArgs)
{
    nlohmann::json pair;
    pair["label"] = "e2e";
    const auto pairing = post(QStringLiteral("/api/pair"), pair);
    if (!pairing || !pairing->contains("code"))
        return fail(QStringLiteral("no pairing code"));
    const QString code = QString::fromStdString((*pairing)["code"].get<std::string>());
    auto [rc, out] = runTool({QStringLiteral("pair"), QStringLiteral("--server"), m_baseUrl, QStringLiteral("--code"), code,
                              QStringLiteral("--data"), daemonData()});
    if (rc != 0)
        return fail(QStringLiteral("pairing failed: ") + QString::fromUtf8(out));
    QFile record(daemonData() + QStringLiteral("/machine.json"));
    if (!record.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("no machine record"));
    const nlohmann::json machine = nlohmann::json::parse(record.readAll().toStdString(), nullptr, false);
    if (!machine.is_object() || !machine.contains("machine_id") || !machine["machine_id"].is_string())
        return fail(QStringLiteral("unreadable machine record"));
    m_machineId = QString::fromStdString(machine["machine_id"].get<std::string>());
    std::tie(rc, out) = runTool({QStringLiteral("enrol"), QStringLiteral("--data"), daemonData(), QStringLiteral("--device"),
                                 crypto::b64(device.pub)});
    if (rc != 0)
        return fail(QStringLiteral("enrolment failed: ") + QString::fromUtf8(out));
    return runDaemon(runArgs);
}

bool StandinRig::runDaemon(const QStringList &runArgs)
{
    m_daemonOut.clear();
    m_daemon = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    env.insert(QStringLiteral("HOME"), m_homeDir.path());
    env.insert(QStringLiteral("ENV"), QString());
    env.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
    m_daemon->setProcessEnvironment(env);
    m_daemon->setProcessChannelMode(QProcess::MergedChannels);
    m_daemon->start(program("quenmar-standin-daemon"),
                    QStringList{QStringLiteral("run"), QStringLiteral("--server"), m_baseUrl, QStringLiteral("--data"),
                                daemonData()}
                        + runArgs);
    if (!m_daemon->waitForStarted(10000))
        return fail(QStringLiteral("the daemon did not start"));
    const bool connected = waitUntil([&] {
        m_daemonOut += m_daemon->readAll();
        return m_daemonOut.contains("quenmar-standin-daemon: connected to") || m_daemon->state() != QProcess::Running;
    });
    if (!connected || m_daemon->state() != QProcess::Running)
        return fail(QStringLiteral("the daemon did not connect"));
    // The relay knows the daemon's link once the service says so.
    const bool linked = waitUntil([&] {
        const auto state = get(QStringLiteral("/standin/relay?machine=") + m_machineId);
        return state && state->value("daemon", false);
    });
    return linked || fail(QStringLiteral("the relay never saw the daemon"));
}

bool StandinRig::restartDaemon(const QStringList &runArgs)
{
    stopDaemon();
    const bool gone = waitUntil([&] {
        const auto state = get(QStringLiteral("/standin/relay?machine=") + m_machineId);
        return state && !state->value("daemon", true);
    });
    if (!gone)
        return fail(QStringLiteral("the relay kept the stopped daemon's link"));
    return runDaemon(runArgs);
}

void StandinRig::stopDaemon()
{
    if (m_daemon)
        m_daemonOut += m_daemon->readAll();
    stopProcess(m_daemon);
}

std::unique_ptr<relay::Relay> StandinRig::connectRelay()
{
    nlohmann::json body;
    body["machine"] = m_machineId.toStdString();
    const auto answer = post(QStringLiteral("/api/ticket"), body);
    if (!answer || !answer->contains("ticket") || !(*answer)["ticket"].is_string()) {
        fail(QStringLiteral("no relay ticket"));
        return nullptr;
    }
    return relay::Relay::connect(relay::Relay::baseFromApiBase(m_baseUrl), m_machineId,
                                 QString::fromStdString((*answer)["ticket"].get<std::string>()));
}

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

std::optional<nlohmann::json> StandinRig::post(const QString &path, const nlohmann::json &body)
{
    return request("POST", path, QByteArray::fromStdString(body.dump()));
}

std::optional<nlohmann::json> StandinRig::get(const QString &path)
{
    return request("GET", path, QByteArray());
}

std::optional<nlohmann::json> StandinRig::request(const QByteArray &verb, const QString &path, const QByteArray &body)
{
    QNetworkAccessManager net;
    QNetworkRequest req(QUrl(m_baseUrl + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!m_token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    req.setTransferTimeout(15000);
    QNetworkReply *reply = net.sendCustomRequest(req, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray text = reply->readAll();
    reply->deleteLater();
    if (status < 200 || status >= 300) {
        m_error = QStringLiteral("%1 %2: HTTP %3").arg(QString::fromLatin1(verb), path).arg(status);
        return std::nullopt;
    }
    const nlohmann::json doc = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (doc.is_discarded())
        return nlohmann::json::object();
    return doc;
}

} // namespace quenmar::testing
