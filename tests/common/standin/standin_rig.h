#pragma once

#include "crypto/device.h"
#include "relay/relay.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace quenmar::testing {

// Waits (running the event loop) until `done` answers true; false after `timeoutMs`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 15000);

// The stand-in service with its demo account and one machine daemon, each a real process on
// loopback with its data in a temporary folder. The daemon's sessions run /bin/sh with a
// temporary home. Every step reports failure through its result and `error()`.
class StandinRig final
{
public:
    StandinRig();
    ~StandinRig();
    StandinRig(const StandinRig &) = delete;
    StandinRig &operator=(const StandinRig &) = delete;

    // Starts the service (with run-time fault control) and signs in to the demo account.
    bool startService(const QStringList &extra = {});
    // Pairs a machine of the demo account and claims it, without a daemon; its id, or an empty
    // text on failure. For tests that need only the machine's record (workspace blobs).
    QString claimMachine(const QString &label);
    // Pairs a machine, enrols `device` on it and runs its daemon with `runArgs`.
    bool addMachine(const crypto::Device &device, const QStringList &runArgs = {});
    // Stops and runs the daemon again (same machine, same data) with `runArgs`.
    bool restartDaemon(const QStringList &runArgs = {});
    void stopDaemon();

    // A relay link to the machine with a fresh ticket, ready to hand to a session.
    std::unique_ptr<relay::Relay> connectRelay();

    // Adds a relay fault rule at run time ("drop", "delay:ms=100", ...); clearFaults removes all.
    bool addFault(const QString &rule);
    bool clearFaults();

    // Plain HTTP against the service with the demo account's token; nullopt on failure.
    std::optional<nlohmann::json> post(const QString &path, const nlohmann::json &body);
    std::optional<nlohmann::json> get(const QString &path);

    // The demo account the service creates (it has no passkey).
    static QString demoEmail();
    static QString demoPassword();

    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }
    QString machineId() const { return m_machineId; }
    QString daemonData() const { return m_daemonDir.path() + QStringLiteral("/data"); }
    // The home folder of the daemon's sessions.
    QString sessionHome() const { return m_homeDir.path(); }
    QString error() const { return m_error; }
    // What the processes printed so far (for failure messages).
    QByteArray logs();

private:
    bool fail(const QString &why);
    std::optional<nlohmann::json> request(const QByteArray &verb, const QString &path, const QByteArray &body);
    std::pair<int, QByteArray> runTool(const QStringList &args);
    bool runDaemon(const QStringList &runArgs);

    QTemporaryDir m_serviceDir;
    QTemporaryDir m_daemonDir;
    QTemporaryDir m_homeDir;
    std::unique_ptr<QProcess> m_service;
    std::unique_ptr<QProcess> m_daemon;
    QByteArray m_serviceOut;
    QByteArray m_daemonOut;
    QString m_baseUrl;
    QString m_token;
    QString m_machineId;
    QString m_error;
};

} // namespace quenmar::testing
