#pragma once

#include "daemon/command_auth.h"
#include "daemon/data_folder.h"
#include "daemon/file_exchange.h"
#include "daemon/json_util.h"
#include "daemon/machine_vitals.h"
#include "daemon/pty_session.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace quenmar::standin::daemon {

// Test hooks that make the daemon misbehave on purpose.
struct FaultOptions
{
    bool newIdentity = false;       // a fresh identity key at start
    bool withholdReplay = false;    // announce a replay, never send it
    bool withholdKeys = false;      // never answer "hello" or "peek"
    QSet<QString> drop;             // control kinds (or "output") never sent
    QHash<QString, int> delayMs;    // control kinds (or "output") sent late
    QHash<QString, QString> refuse; // command kinds answered with an error instead
    QString filesChunk;             // "short" or "misplaced": spoils every chunk but a file's first
};

struct DaemonOptions
{
    QString build = QStringLiteral("0.1.0");
    qsizetype replayBytes = 256 * 1024;
    int statsIntervalMs = 5000;
    int64_t timestampWindowMs = 5 * 60 * 1000;
    QStringList agentAliases;  // names under which the agent simulator is offered
    QString agentSimPath;      // the simulator program; empty: beside this program
    bool demoLimits = false;   // start with usage readings for "claude" and "codex"
    QStringList startSessions; // command lines of sessions started with the daemon ("" is the shell)
    QString uploadDir;         // where uploaded files go; empty: uploads/ in the data folder
    bool logEvents = false;    // one line on standard output per accepted command and status change
    FaultOptions faults;
};

// The machine side of the session protocol: takes relay frames in, sends relay frames out.
// It owns the sessions, their keys and counters, the hooks socket for agents, the file
// exchange and the vitals readers. The link to the relay is someone else's (see RelayLink).
class Daemon final : public QObject
{
    Q_OBJECT
public:
    Daemon(DataFolder &data, QString machineId, DaemonOptions options, QObject *parent = nullptr);
    ~Daemon() override;

    QByteArray identityPublic() const { return m_identityPub; }
    QString hooksSocketPath() const { return m_hooksPath; }
    QString machineId() const { return m_machineId; }

    // One frame from the relay.
    void handleFrame(const QByteArray &message);
    // The link reports whether frames can go out now.
    void setLinkUp(bool up);

Q_SIGNALS:
    void frameOut(const QByteArray &message);

private:
    struct PubState
    {
        bool peek = false;
        std::optional<uint64_t> lastInput;
        uint64_t since = 0; // order of registration, to forget the oldest first
    };
    struct Upload
    {
        QString ext;
        QString folder; // files-put only
        QString name;   // files-put only
        int64_t nextSeq = 0;
        QByteArray data;
        qint64 touched = 0;
    };
    struct Session
    {
        QString id;
        QString cmd;
        QString name;
        int64_t seq = 0;
        QString hooks = QStringLiteral("none");
        bool waiting = false;
        OrderedJson ask; // the pending question while waiting
        QByteArray key;
        PtySession *pty = nullptr; // null for the "files" channel
        uint64_t outCounter = 0;
        std::unique_ptr<ReplayBuffer> replay;
        QHash<QByteArray, PubState> pubs;
        QByteArray owner; // public key of the client whose size is current
        std::vector<OrderedJson> chat;
        std::map<QString, Upload> uploads; // key: pub b64 + "/" + upload id
    };

    void onCommand(const QString &channel, const QByteArray &payload);
    void onInput(const QString &channel, const QByteArray &payload);
    void runCommand(const QString &channel, const Json &cmd);

    void cmdList();
    void cmdLimits();
    void cmdHello(const QString &channel, const Json &cmd, bool peek);
    void cmdSize(const QString &channel, const Json &cmd, bool claim);
    void cmdDetach(const QString &channel, const Json &cmd);
    void cmdChat(const QString &channel, const Json &cmd);
    void cmdStart(const QString &channel, const Json &cmd);
    // Starts a session on a pseudo-terminal; the reason when it cannot.
    std::optional<QString> launch(const QString &id, const QString &line, const QStringList &args, QString cwd);
    void logEvent(const QString &text) const;
    void cmdStop(const QString &channel);
    void cmdRename(const QString &channel, const Json &cmd);
    void cmdExpose(const Json &cmd, bool expose);
    void cmdUpload(const QString &channel, const Json &cmd);
    void cmdFiles(const Json &cmd);

    Session *session(const QString &channel);
    Session &filesChannel();
    void refuse(const QString &channel, const QString &message);
    void sendControl(const QString &channel, const OrderedJson &msg);
    void sendRaw(const QString &kind, const QByteArray &frame);
    void sendOutput(Session &s, const QByteArray &bytes);
    void sendFilesReply(const QByteArray &frame);
    void sendSize(Session &s);
    void uploadFailed(const QString &channel, const QString &pubB64, const QString &id, const QString &message,
                      bool filesPut);

    OrderedJson sessionEntry(const Session &s) const;
    QString sealedAsk(const Session &s) const;
    QString sealedChat(const Session &s, bool full, std::optional<size_t> only) const;
    void sessionExited(const QString &id, int code);
    void setStatus(Session &s, bool waiting);

    // Agents (hooks socket)
    void hookLine(QLocalSocket *socket, const QByteArray &line);
    void hookClosed(QLocalSocket *socket);
    void addChat(Session &s, const Json &event);

    // Vitals
    void tickVitals();
    void sendPorts();
    void sendAgents();
    QStringList installedAgents() const;
    void prepareHelpers();

    DataFolder &m_data;
    QString m_machineId;
    DaemonOptions m_opt;
    QByteArray m_identity;
    QByteArray m_identityPub;
    CommandVerifier m_verifier;
    QStringList m_devices;
    std::map<QString, std::unique_ptr<Session>> m_sessions;
    std::unique_ptr<Session> m_files;
    FileExchange m_exchange;
    QString m_uploadDir;
    QString m_agentLogDir;
    int64_t m_seq = 0;
    uint64_t m_pubOrder = 0;
    bool m_linkUp = false;

    QLocalServer *m_hooks = nullptr;
    QString m_hooksPath;
    QHash<QLocalSocket *, QString> m_hookSessions;
    QHash<QLocalSocket *, QByteArray> m_hookBuffers;
    std::map<QString, OrderedJson> m_limits; // by agent

    QTimer *m_vitalsTimer = nullptr;
    std::optional<CpuTimes> m_cpu;
    std::optional<OrderedJson> m_stats;
    std::vector<PortEntry> m_ports;
    QSet<int> m_exposed;
};

} // namespace quenmar::standin::daemon
