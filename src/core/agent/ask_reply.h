#pragma once

#include "core/session/session_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>

namespace quenmar {

// The answers a waiting agent can be given.
struct AskText
{
    QString text;
    friend bool operator==(const AskText &, const AskText &) = default;
};
struct AskNo
{
    friend bool operator==(const AskNo &, const AskNo &) = default;
};
struct AskYes
{
    friend bool operator==(const AskYes &, const AskYes &) = default;
};
struct AskDeny
{
    friend bool operator==(const AskDeny &, const AskDeny &) = default;
};
struct AskAllow
{
    friend bool operator==(const AskAllow &, const AskAllow &) = default;
};
using AskReply = std::variant<AskText, AskNo, AskYes, AskDeny, AskAllow>;

// The keystroke chunks that give the answer: a typed answer is one line (line breaks become
// spaces, control characters other than TAB are dropped) followed by CR, and for a permission
// question it is preceded by ESC. Empty when a typed answer holds nothing.
QList<QByteArray> replyChunks(const Ask &ask, const AskReply &reply);

// The question on one line of at most 140 characters, prefixed with the tool of a permission
// question.
QString askLine(const Ask &ask);
// What the agent is waiting for, as a heading.
QString askHeading(const Ask &ask);
// How long ago the question was asked: "just now", "3m", "2h", "5d".
QString askAge(int64_t atMs, int64_t nowMs);

// A launch preset of an installed coding agent.
struct AgentLaunch
{
    QString id;
    QString label;
    QString command;
    friend bool operator==(const AgentLaunch &, const AgentLaunch &) = default;
};
// The presets for the installed agents: claude's first, then codex's; other names are ignored.
QList<AgentLaunch> agentLaunches(const QStringList &agents);
// The command followed by CR, ready to be typed into a shell.
QByteArray launchInput(const QString &command);

} // namespace quenmar
