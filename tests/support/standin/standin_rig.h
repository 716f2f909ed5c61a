#pragma once

#include "core/crypto/device.h"
#include "core/relay/relay.h"

#include "support/wait.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quenmar::testing {

// The stand-in service with its demo account and its machines' daemons, each a real process on
// loopback with its data in temporary folders. The daemons' sessions run /bin/sh with a
// temporary home; their folders sit side by side in one fleet folder, which the `riduvazo`
// command the rig runs takes for the local fleet. Every step reports failure through its result
// and `error()`.
//
// Machines are numbered in the order they were added; the calls without a machine number act on
// the first one. The rig runs its daemons with --log-events (what they print says which commands
// they took and when sessions wait) and lets them retry the relay every half second at most, so
// they are back soon after a service restart.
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
    // Closes machine `index`'s client links, its daemon link or both ("clients", "daemon",
    // "both") at once, as a network fault would; the peers may link again.
    bool cutLinks(int index = 0, const QString &side = QStringLiteral("clients"));

    // Plain HTTP against the service with the demo account's token; nullopt on failure.
    std::optional<nlohmann::json> post(const QString &path, const nlohmann::json &body);
    std::optional<nlohmann::json> get(const QString &path);

    // The demo account the service creates (it has no passkey).
    static QString demoEmail();
    static QString demoPassword();

    QString baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }
    QString machineId() const { return machineId(0); }
    QString daemonData() const { return daemonData(0); }
    // The home folder of the daemon's sessions.
    QString sessionHome() const { return m_homeDir.path(); }
    QString error() const { return m_error; }
    // What the processes printed so far (for failure messages).
    QByteArray logs();

    // ---- the service ------------------------------------------------------------------------

    // Stops the service (API and relay together): every link drops, requests are refused.
    void stopService();
    // Starts it again on the same port with the same data and options (accounts, tokens,
    // machines and blobs are kept; relay faults and the moved clock are not).
    bool resumeService();
    bool restartService();
    quint16 port() const { return m_port; }

    // Requests with another account's token (or none: an empty token).
    std::optional<nlohmann::json> postAs(const QString &token, const QString &path, const nlohmann::json &body);
    std::optional<nlohmann::json> getAs(const QString &token, const QString &path);
    // A new account; its session token, or nullopt (taken e-mail, weak password).
    std::optional<QString> signUp(const QString &email, const QString &password);
    // Ends every signed-in session of the account at the service, as an administrator would:
    // the next request with any of its tokens is answered 401 "unauthorized".
    bool revokeTokens(const QString &email);
    // The relay's links of any machine, deleted ones included, without signing in:
    // {"daemon": bool, "clients": n, "active_clients": n}.
    std::optional<nlohmann::json> links(const QString &machineId);

    // ---- machines ---------------------------------------------------------------------------

    // Pairs a machine under `label` and runs its daemon with `runArgs`, without enrolling any
    // device (its sessions stay closed to clients until one is enrolled).
    bool pairMachine(const QStringList &runArgs = {}, const QString &label = QStringLiteral("e2e"));
    // Enrols `device` on machine `index`, or on every machine when `index` is -1.
    bool enrol(const crypto::Device &device, int index = -1);
    // Pairs `machines` machines labelled "fleet-1"..., enrols `device` on each and runs them all
    // in one daemon process, each with `sessions` sessions started with it: the first `waiting`
    // of them agents (the simulator as "claude") waiting for permission, the others shells.
    // Returns once every machine is linked and every agent waits. Ids: "s-start1", "s-start2"...
    bool addFleet(const crypto::Device &device, int machines, int sessions, int waiting,
                  const QStringList &runArgs = {});

    int machineCount() const { return int(m_machines.size()); }
    QString machineId(int index) const;
    QString daemonData(int index) const;
    // The machine's file-exchange folder (the root of its "files" channel).
    QString exchangeFolder(int index = 0) const { return daemonData(index) + QStringLiteral("/files"); }
    // The folder every machine folder of the rig sits in (what `riduvazo` takes for the fleet).
    QString fleetFolder() const { return m_fleetDir.path(); }

    // Stops machine `index`'s daemon, or runs it again (same identity, same data) with `runArgs`.
    // A machine of a fleet process stops and restarts with the whole process.
    void stopMachine(int index);
    bool restartMachine(int index, const QStringList &runArgs = {});
    // Restarts machine `index` with a new identity key: clients that pinned the old one see a
    // changed key. Later restarts keep the new key.
    bool restartWithNewIdentity(int index = 0, const QStringList &runArgs = {});
    // Whether the relay holds the machine's daemon link; waitLinked waits for it.
    bool linked(int index);
    bool waitLinked(int index = 0);
    std::unique_ptr<relay::Relay> connectRelay(int index);

    // The machine's key fingerprint ("SHA256:…"), as `riduvazo status` prints it.
    QString fingerprint(int index = 0);
    // How often machine `index` accepted a command of kind `kind` ("hello", "start"...) on
    // `channel` ("" for machine-wide commands) so far.
    int commandCount(const QString &kind, const QString &channel, int index = 0);
    // The messages an agent simulator running in session `sessionId` took from its terminal, in
    // order (a bracketed paste is one message, line breaks kept).
    QStringList agentMessages(const QString &sessionId, int index = 0) const;

    // ---- the commands the application shows ------------------------------------------------

    // What the service hands out for a new machine (the add-machine sheet's pairing command).
    QString pairingCommand(const QString &label);
    // Runs a pairing command line as a user pastes it (its first word must be `riduvazo`), with
    // --data naming a new machine folder and `runArgs` added; the daemon it starts becomes the
    // rig's next machine. True once its relay link is up.
    bool runPairingCommand(const QString &line, const QStringList &runArgs = {});
    // Runs a one-shot `riduvazo …` line (such as the enrol command "riduvazo enroll <key>")
    // literally, with this rig's machines as the local fleet; its exit code and output.
    std::pair<int, QString> runCommand(const QString &line);

private:
    struct Machine
    {
        QString id;
        QString data;
        QStringList runArgs;
        std::unique_ptr<QProcess> daemon; // null for a machine of the fleet process
        QByteArray out;
        bool inFleet = false;
    };

    bool fail(const QString &why);
    std::optional<nlohmann::json> request(const QByteArray &verb, const QString &path, const QByteArray &body,
                                          const QString &token);
    std::pair<int, QByteArray> runTool(const QStringList &args, const QString &program = {});
    bool runDaemon(int index);
    bool launchService();
    std::optional<QString> pairingCode(const QString &label);
    QString claimInto(const QString &data, const QString &label);
    QString newMachineFolder();
    std::unique_ptr<QProcess> daemonProcess(const QStringList &args);
    bool waitConnected(QProcess &process, QByteArray &out, int index);
    bool runFleet();
    void stopFleet();
    QByteArray daemonOutput(int index);
    Machine *machine(int index);
    const Machine *machine(int index) const;

    QTemporaryDir m_serviceDir;
    QTemporaryDir m_fleetDir;
    QTemporaryDir m_homeDir;
    std::unique_ptr<QProcess> m_service;
    QStringList m_serviceArgs;
    QByteArray m_serviceOut;
    std::vector<std::unique_ptr<Machine>> m_machines;
    std::unique_ptr<QProcess> m_fleet;
    QStringList m_fleetSessionArgs; // the sessions every fleet machine starts with
    QStringList m_fleetArgs;        // the caller's options
    int m_fleetWaiting = 0;
    QByteArray m_fleetOut;
    QString m_baseUrl;
    quint16 m_port = 0;
    QString m_token;
    QString m_error;
};

} // namespace quenmar::testing
