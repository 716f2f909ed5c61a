#pragma once

#include "core/session/session_view.h"
#include "core/wire/strict_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quenmar {

enum class ChatRole { user, agent };

// How far a message written on this client has got.
enum class ChatDelivery { sending, sent, failed };

// One message of an agent conversation, from the daemon's log or written on this client.
struct ChatMsg
{
    int64_t n = 0; // number in the daemon's log, from 1; 0 for a message only this client has
    ChatRole role = ChatRole::user;
    QString text;
    int64_t steps = 0; // agent steps (tool uses) that led to the message
    QStringList did;   // short lines describing those steps
    int64_t at = 0;    // milliseconds since the epoch; 0 when unknown
    std::optional<ChatDelivery> delivery; // set for local messages only
    int64_t afterN = 0;  // local: number of the last log message when it was written
    int64_t localId = 0; // local: number in the local echo store
    QStringList attachments; // local: remote paths of the attached files

    // One element of the chat wire; nullopt when its role, number or text is unusable.
    static std::optional<ChatMsg> fromJson(const wire::Json &value);

    friend bool operator==(const ChatMsg &, const ChatMsg &) = default;
};

// A session's conversation as the engine knows it.
struct ChatState
{
    bool supported = false;                  // the daemon keeps chat logs
    std::optional<QList<ChatMsg>> messages;  // nullopt until a log has arrived

    friend bool operator==(const ChatState &, const ChatState &) = default;
};

// How a session is shown.
enum class SessionViewMode { chat, terminal };

// Merges one chat update ({"msgs": [...], "full": bool}) into the current log and returns the
// new log ordered by number. A full snapshot replaces everything up to its newest number and
// keeps newer messages; an increment adds or replaces by number. Anything but an object leaves
// the log as it was.
QList<ChatMsg> applyChatWire(const std::optional<QList<ChatMsg>> &current, const wire::Json &wire);

// The messages to show: the daemon's log with this client's unconfirmed messages placed after
// the log message that was newest when each was written. A local message that the log now
// carries is dropped; a failed one always stays.
QList<ChatMsg> chatTimeline(const ChatState &state, const QList<ChatMsg> &local);

// The byte chunks that type a chat message into an agent's terminal: optionally ESC first,
// each attachment path as a bracketed paste, the text (as a bracketed paste when it has
// several lines), then CR. Control characters other than TAB and LF are dropped from the text
// and the paths. Empty when there is nothing to send.
QList<QByteArray> chatChunks(const QString &text, const QStringList &attachments, bool escapeFirst);

struct SplitText
{
    QStringList extensions; // of the upload paths found, in order
    QString text;           // the text without them
};
// Removes every upload path ("/…/up-<digits>-<6 hex>.<ext>" or "img-…", optionally quoted,
// at the start or after white space) from the text and collects the extensions.
SplitText splitAttachments(const QString &text);

// "Image" for picture extensions, otherwise ".<ext> file".
QString attachmentLabel(const QString &extension);

// A one-line preview of a chat message: Markdown marks, code fences and upload paths removed;
// a message made only of attachments is named by them.
QString chatPreview(const QString &text);

// The time of a message: "HH:mm" on the day of `now`, else "<day> <Mon> HH:mm"; empty when
// the time is unknown. Local time.
QString chatClock(int64_t at, const QDateTime &now);

// machine id + "|" + session id.
QString chatKey(const QString &machineId, const QString &sessionId);

// Whether a session offers the chat view at all: not finished, and run with agent hooks.
bool sessionCanChat(const SessionView *view);
inline bool sessionCanChat(const SessionViewPtr &view)
{
    return sessionCanChat(view.get());
}

// The view to show a session in: the terminal when it cannot chat, else the remembered
// choice, else chat when the daemon keeps chat logs.
SessionViewMode resolveSessionView(bool chatSupported, std::optional<SessionViewMode> chosen,
                                   const SessionView *view);
inline SessionViewMode resolveSessionView(bool chatSupported, std::optional<SessionViewMode> chosen,
                                          const SessionViewPtr &view)
{
    return resolveSessionView(chatSupported, chosen, view.get());
}

// The last chat line of a session as the session list shows it: at most 600 characters
// (code points), a longer one cut there and followed by "…".
QString lastLineText(const QString &text);

} // namespace quenmar
