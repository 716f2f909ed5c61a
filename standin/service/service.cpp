#include "service/service.h"

#include "service/crypto_util.h"
#include "service/front_server.h"
#include "service/relay_hub.h"

#include <QDateTime>
#include <QDir>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QWebSocket>

namespace quenmar::standin {

static_assert(ServiceOptions::kDefaultPasswordIterationsForService == kDefaultPasswordIterations);

Service::Service(QObject *parent) : QObject(parent) {}

Service::~Service()
{
    // Links and servers go before the database they use.
    delete m_front;
    m_front = nullptr;
    delete m_http;
    m_http = nullptr;
    delete m_hub;
    m_hub = nullptr;
    m_api.reset();
    m_db.reset();
}

quint16 Service::port() const
{
    return m_front ? m_front->serverPort() : 0;
}

QString Service::baseUrl() const
{
    return m_api ? m_api->settings().baseUrl : QString();
}

bool Service::start(const ServiceOptions &options, QString *error)
{
    if (options.dataDir.isEmpty()) {
        *error = QStringLiteral("a data folder is required");
        return false;
    }
    if (!QDir().mkpath(options.dataDir)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(options.dataDir);
        return false;
    }
    m_db = std::make_unique<Database>();
    if (!m_db->open(QDir(options.dataDir).filePath(QStringLiteral("standin.sqlite")), error))
        return false;

    for (const QString &spec : options.faults) {
        QString why;
        const auto rule = FaultPlan::parseRule(spec, &why);
        if (!rule) {
            *error = QStringLiteral("bad --fault \"%1\": %2").arg(spec, why);
            return false;
        }
        m_faults.add(*rule);
    }

    Database *db = m_db.get();
    m_hub = new RelayHub(
        &m_faults,
        [db](const QString &machine, const QString &build) {
            try {
                if (build.isEmpty())
                    db->exec(QStringLiteral("UPDATE machines SET last_seen = ? WHERE id = ?"),
                             {serviceNowMs(), machine});
                else
                    db->exec(QStringLiteral("UPDATE machines SET last_seen = ?, build = ? WHERE id = ?"),
                             {serviceNowMs(), build, machine});
            } catch (const DbError &e) {
                qWarning("standin: could not record a machine's last contact: %s", qPrintable(e.message));
            }
        },
        options.seenIntervalMs, this);

    ApiSettings settings;
    settings.passwordIterations = options.passwordIterations;
    settings.latestBuild = options.latestBuild;
    settings.testControl = options.testControl;
    m_api = std::make_unique<Api>(*m_db, *m_hub, m_faults, settings);

    m_front = new FrontServer(settings.maxBodyBytes);
    if (!m_front->listen(options.address, options.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(options.address.toString())
                     .arg(options.port)
                     .arg(m_front->errorString());
        return false;
    }
    QString base = options.baseUrl;
    if (base.isEmpty()) {
        const QString host = options.address.protocol() == QAbstractSocket::IPv6Protocol
            ? QStringLiteral("[%1]").arg(options.address.toString())
            : options.address.toString();
        base = QStringLiteral("http://%1:%2").arg(host).arg(m_front->serverPort());
    }
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    m_api->setBaseUrl(base, QUrl(base).host());

    m_http = new ApiHttpServer(*m_api);
    m_http->bind(m_front);

    m_front->setUpgradeGate([db](const RequestHead &head) -> UpgradeDecision {
        const QString path = head.url.path();
        const QUrlQuery query(head.url);
        const QString machine = query.queryItemValue(QStringLiteral("machine"), QUrl::FullyDecoded);
        try {
            if (path == QLatin1String("/term")) {
                const QString ticket = query.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
                if (machine.isEmpty() || ticket.isEmpty())
                    return {false, 401, "bad ticket"};
                const QString digest = secretDigest(ticket);
                QSqlQuery row = db->exec(
                    QStringLiteral("SELECT machine_id, expires_at FROM tickets WHERE ticket_digest = ?"), {digest});
                if (!row.next())
                    return {false, 401, "bad ticket"};
                const QString ticketMachine = row.value(0).toString();
                const qint64 expires = row.value(1).toLongLong();
                row.finish();
                if (ticketMachine != machine)
                    return {false, 403, "wrong machine"};
                // A ticket opens one link, once.
                if (db->execChanged(QStringLiteral("DELETE FROM tickets WHERE ticket_digest = ?"), {digest}) != 1)
                    return {false, 401, "bad ticket"};
                if (expires <= serviceNowMs())
                    return {false, 401, "ticket expired"};
                return {true, 0, {}};
            }
            if (path == QLatin1String("/daemon")) {
                const QByteArray auth = head.headers.value("authorization");
                if (machine.isEmpty() || !auth.left(7).toLower().startsWith("bearer "))
                    return {false, 401, "unauthorized"};
                const QString secret = QString::fromUtf8(auth.mid(7).trimmed());
                const QVariant stored =
                    db->scalar(QStringLiteral("SELECT secret_digest FROM machines WHERE id = ?"), {machine});
                if (!stored.isValid()
                    || !constantTimeEquals(stored.toString().toLatin1(), secretDigest(secret).toLatin1()))
                    return {false, 401, "unauthorized"};
                return {true, 0, {}};
            }
        } catch (const DbError &) {
            return {false, 500, "storage"};
        }
        return {false, 404, "not found"};
    });

    connect(m_front, &FrontServer::webSocketConnected, this, [this, db](QWebSocket *ws) {
        const QUrl url = ws->requestUrl();
        const QUrlQuery query(url);
        const QString machine = query.queryItemValue(QStringLiteral("machine"), QUrl::FullyDecoded);
        bool known = false;
        try {
            known = db->scalar(QStringLiteral("SELECT 1 FROM machines WHERE id = ?"), {machine}).isValid();
        } catch (const DbError &) {
        }
        if (!known) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown machine"));
            ws->deleteLater();
            return;
        }
        if (url.path() == QLatin1String("/daemon"))
            m_hub->attachDaemon(ws, machine,
                                query.queryItemValue(QStringLiteral("build"), QUrl::FullyDecoded).left(100));
        else
            m_hub->attachClient(ws, machine);
    });

    m_purgeTimer.setInterval(60000);
    connect(&m_purgeTimer, &QTimer::timeout, this, [this] {
        try {
            m_api->purgeExpired();
        } catch (const DbError &) {
        }
    });
    m_purgeTimer.start();
    return true;
}

} // namespace quenmar::standin
