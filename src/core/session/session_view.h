#pragma once

#include "core/wire/strict_json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quenmar {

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
                std::optional<int64_t> exitCode = std::nullopt,
                std::optional<SessionLast> last = std::nullopt);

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

} // namespace quenmar
