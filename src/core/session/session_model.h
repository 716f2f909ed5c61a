#pragma once

#include "core/wire/json_fwd.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// The session model: the plain values the session engine publishes about a machine's sessions
// (their views, sizes and output, listening ports and chat logs) and the pure functions that
// fold the daemon's messages into them. The agent code and the screens build on these; this
// header includes nothing of theirs.
namespace quenmar {

// A terminal size, and whether this client's channel set it.
struct PtySize
{
    int cols = 0;
    int rows = 0;
    bool mine = false;

    // "PtySize(80x24)" or "PtySize(80x24, mine)".
    QString toString() const;

    friend bool operator==(const PtySize &, const PtySize &) = default;
};
size_t qHash(const PtySize &size, size_t seed = 0);

// One piece of a session's output: decrypted bytes, or (with no bytes) a size change. `replay`
// marks bytes of the daemon's replay (what the session showed before this attach): a view
// rebuilds its screen from them, and must not answer the queries they hold again.
struct OutputEvent
{
    QByteArray bytes;
    QString sessionId;
    std::optional<PtySize> size;
    bool replay = false;
};

// A TCP port that listens on a machine.
struct PortInfo
{
    int64_t port = 0;
    QString proc;

    static PortInfo fromJson(const wire::Json &obj);
    bool operator==(const PortInfo &) const = default;
};

// What a session is doing, as far as the client knows.
enum class SessionStatus { running, waiting, done, crashed };

// What a waiting agent waits for.
enum class AskKind { permission, input, done };

// "SessionStatus.running", "AskKind.input", ...
QString toString(SessionStatus status);
QString toString(AskKind kind);

// A waiting agent's question. A plain value.
struct Ask
{
    AskKind kind = AskKind::input;
    QString text;
    std::optional<QString> tool; // never an empty string
    int64_t at = 0;              // milliseconds since the Unix epoch

    // Reads the plaintext of a sealed question; nullopt when its shape is wrong.
    static std::optional<Ask> fromJson(const wire::Json &value);

    friend bool operator==(const Ask &a, const Ask &b) = default;
};
size_t qHash(const Ask &ask, size_t seed = 0);

// The last chat line of a session. A plain value.
struct SessionLast
{
    bool user = false; // written by the user rather than the agent
    QString text;
    int64_t at = 0;
    int64_t n = 0; // the chat message's number; a higher one replaces a lower one

    friend bool operator==(const SessionLast &a, const SessionLast &b) = default;
};
size_t qHash(const SessionLast &last, size_t seed = 0);

class SessionView;
// Views are shared and never changed; two views are the same view only when they are the
// same object (compare the pointers).
using SessionViewPtr = std::shared_ptr<const SessionView>;

// What the client knows of one session. Immutable: every change makes a new view.
class SessionView final
{
public:
    SessionView(QString id, QString cmd, QString name, int64_t seq, SessionStatus status,
                std::optional<QString> hooks = std::nullopt, std::optional<Ask> ask = std::nullopt,
                std::optional<int64_t> exitCode = std::nullopt, std::optional<SessionLast> last = std::nullopt);

    const QString &id() const { return m_id; }
    const QString &cmd() const { return m_cmd; }
    const QString &name() const { return m_name; }
    int64_t seq() const { return m_seq; }
    SessionStatus status() const { return m_status; }
    const std::optional<QString> &hooks() const { return m_hooks; }
    const std::optional<Ask> &ask() const { return m_ask; }
    const std::optional<int64_t> &exitCode() const { return m_exitCode; }
    const std::optional<SessionLast> &last() const { return m_last; }

    struct Changes
    {
        std::optional<SessionStatus> status;
        std::optional<QString> name;
        std::optional<QString> hooks;
        std::optional<int64_t> exitCode;
    };
    // A copy in which every given value replaces its field; id, cmd, seq, ask and last stay.
    SessionViewPtr copyWith(const Changes &changes) const;
    SessionViewPtr withAsk(std::optional<Ask> ask) const;
    SessionViewPtr withLast(std::optional<SessionLast> last) const;

    // The title without its glyph mark, else the command, else the id.
    QString displayName() const;
    // Running without agent hooks: nothing reports when it waits.
    bool unmonitored() const;

private:
    QString m_id;
    QString m_cmd;
    QString m_name;
    int64_t m_seq;
    SessionStatus m_status;
    std::optional<QString> m_hooks;
    std::optional<Ask> m_ask;
    std::optional<int64_t> m_exitCode;
    std::optional<SessionLast> m_last;
};

// A machine's sessions by id, in the order they became known. A value: changing a copy
// never changes the original (the views themselves are shared). Looking up, replacing and
// appending a view take constant time (an index by id beside the ordered list), so a snapshot
// of n sessions is applied in time linear in n; removing one is linear in the map's size.
class SessionMap final
{
public:
    int size() const { return int(m_views.size()); }
    bool isEmpty() const { return m_views.isEmpty(); }
    bool contains(const QString &id) const { return m_index.contains(id); }
    // The view of that id, or null.
    SessionViewPtr value(const QString &id) const;
    const QList<SessionViewPtr> &views() const { return m_views; }
    QList<QString> ids() const;

    // Puts the view under its id, keeping the id's place when it is present, else appending.
    void put(SessionViewPtr view);
    // Removes the id; false when it was absent.
    bool remove(const QString &id);

    // Same ids in the same order, each with the very same view object.
    bool sameAs(const SessionMap &other) const;

private:
    qsizetype indexOf(const QString &id) const { return m_index.value(id, -1); }
    QList<SessionViewPtr> m_views;
    QHash<QString, qsizetype> m_index; // id -> its view's place in m_views
};

// The title with its leading glyph mark (spinner, bullet, box-drawing glyphs and the like,
// followed by white space) removed, when something other than white space follows.
QString plainTitle(const QString &title);

// Folds one session event from the daemon into a map and returns the new map; the input is
// never changed. Raises wire::JsonShapeError when a value it reads has the wrong type.
SessionMap reduceEvent(const SessionMap &map, const QString &sessionId, const wire::Json &event);

enum class ChatRole { user, agent };

// How far a message written on this client has got.
enum class ChatDelivery { sending, sent, failed };

// One message of an agent conversation, from the daemon's log or written on this client.
struct ChatMsg
{
    int64_t n = 0; // number in the daemon's log, from 1; 0 for a message only this client has
    ChatRole role = ChatRole::user;
    QString text;
    int64_t steps = 0;                    // agent steps (tool uses) that led to the message
    QStringList did;                      // short lines describing those steps
    int64_t at = 0;                       // milliseconds since the epoch; 0 when unknown
    std::optional<ChatDelivery> delivery; // set for local messages only
    int64_t afterN = 0;                   // local: number of the last log message when it was written
    int64_t localId = 0;                  // local: number in the local echo store
    QStringList attachments;              // local: remote paths of the attached files

    // One element of the chat wire; nullopt when its role, number or text is unusable.
    static std::optional<ChatMsg> fromJson(const wire::Json &value);

    friend bool operator==(const ChatMsg &, const ChatMsg &) = default;
};

// A session's conversation as the engine knows it.
struct ChatState
{
    bool supported = false;                 // the daemon keeps chat logs
    std::optional<QList<ChatMsg>> messages; // nullopt until a log has arrived

    friend bool operator==(const ChatState &, const ChatState &) = default;
};

// Merges one chat update ({"msgs": [...], "full": bool}) into the current log and returns the
// new log ordered by number. A full snapshot replaces everything up to its newest number and
// keeps newer messages; an increment adds or replaces by number. Anything but an object leaves
// the log as it was.
QList<ChatMsg> applyChatWire(const std::optional<QList<ChatMsg>> &current, const wire::Json &wire);

// The last chat line of a session as the session list shows it: at most 600 characters
// (code points), a longer one cut there and followed by "…".
QString lastLineText(const QString &text);

} // namespace quenmar

Q_DECLARE_METATYPE(quenmar::PtySize)
Q_DECLARE_METATYPE(quenmar::OutputEvent)
