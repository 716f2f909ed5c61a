#pragma once

#include "core/session/session_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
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

// Whether a finished agent's last words read as a yes/no question: the text ends (blanks aside)
// with "?", and its last sentence (after the last sentence mark followed by white space, or the
// last line break) does not hold the word "or" in any letter case.
bool readsAsYesNo(const QString &text);

// "1 agent\nneeds you." for one, else "<n> agents\nneed you.".
QString needsYouSentence(int count);

// One answer button of a waiting agent's question.
struct AskButton
{
    enum class Action { allow, deny, yes, no, reply };
    Action action = Action::reply;
    QString text; // "Allow"
    bool primary = false;
    QString key;       // "ask-allow"
    QString sentLabel; // "Allowed": what the block says once the answer is sent
    friend bool operator==(const AskButton &, const AskButton &) = default;
};
// The buttons offered for a question, in order: Allow and Deny for a permission question; Yes
// and No for a finished agent whose text reads as a yes/no question; then Reply when
// `canReply` (primary only when neither pair is shown).
QList<AskButton> askButtons(const Ask &ask, bool canReply);
// The answer a button sends; nullopt for Reply, whose answer is typed.
std::optional<AskReply> askButtonReply(AskButton::Action action);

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
