#pragma once

#include "service/api_server.h"
#include "service/database.h"
#include "service/fault_plan.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace quenmar::standin {

class FrontServer;
class RelayHub;

struct ServiceOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
    QString dataDir;
    QString baseUrl; // empty: http://<address>:<port>
    int passwordIterations = kDefaultPasswordIterationsForService;
    QString latestBuild;
    QStringList faults;
    bool testControl = false;
    int seenIntervalMs = 10000;

    static constexpr int kDefaultPasswordIterationsForService = 600000;
};

// The whole stand-in service: database, HTTP API and relay on one listening port.
class Service final : public QObject
{
    Q_OBJECT
public:
    explicit Service(QObject *parent = nullptr);
    ~Service() override;

    bool start(const ServiceOptions &options, QString *error);

    quint16 port() const;
    QString baseUrl() const;
    Api &api() { return *m_api; }

private:
    std::unique_ptr<Database> m_db;
    FaultPlan m_faults;
    RelayHub *m_hub = nullptr;
    FrontServer *m_front = nullptr;
    ApiHttpServer *m_http = nullptr;
    std::unique_ptr<Api> m_api;
    QTimer m_purgeTimer;
};

} // namespace quenmar::standin
