#pragma once

#include "core/session/session_model.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quenmar {

// How a session is shown.
enum class SessionViewMode { chat, terminal };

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
SessionViewMode resolveSessionView(bool chatSupported, std::optional<SessionViewMode> chosen, const SessionView *view);
inline SessionViewMode resolveSessionView(bool chatSupported, std::optional<SessionViewMode> chosen,
                                          const SessionViewPtr &view)
{
    return resolveSessionView(chatSupported, chosen, view.get());
}

} // namespace quenmar
