#include "core/agent/ask_reply.h"

#include "core/text/text_rules.h"

#include <QRegularExpression>

namespace quenmar {

namespace {

template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

const QByteArray kEsc(1, '\x1b');
const QByteArray kCr(1, '\r');

// Every run of CR and LF replaced by one space.
QString oneLine(const QString &s)
{
    QString out;
    out.reserve(s.size());
    bool inBreak = false;
    for (const QChar c : s) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (!inBreak)
                out.append(QLatin1Char(' '));
            inBreak = true;
            continue;
        }
        inBreak = false;
        out.append(c);
    }
    return out;
}

} // namespace

bool readsAsYesNo(const QString &text)
{
    QString t = text;
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    if (!t.endsWith(QLatin1Char('?')))
        return false;
    t.chop(1);
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?]\\s|\\n"));
    qsizetype start = 0;
    auto it = sentenceEnd.globalMatch(t);
    while (it.hasNext()) {
        const auto m = it.next();
        start = m.capturedEnd();
    }
    static const QRegularExpression orWord(QStringLiteral("\\bor\\b"), QRegularExpression::CaseInsensitiveOption);
    return !orWord.match(t.mid(start)).hasMatch();
}

QString needsYouSentence(int count)
{
    if (count == 1)
        return QStringLiteral("1 agent\nneeds you.");
    return QStringLiteral("%1 agents\nneed you.").arg(count);
}

QList<AskButton> askButtons(const Ask &ask, bool canReply)
{
    using A = AskButton::Action;
    QList<AskButton> out;
    if (ask.kind == AskKind::permission) {
        out << AskButton{A::allow, QStringLiteral("Allow"), true, QStringLiteral("ask-allow"),
                         QStringLiteral("Allowed")}
            << AskButton{A::deny, QStringLiteral("Deny"), false, QStringLiteral("ask-deny"), QStringLiteral("Denied")};
    } else if (ask.kind == AskKind::done && readsAsYesNo(ask.text)) {
        out << AskButton{A::yes, QStringLiteral("Yes"), true, QStringLiteral("ask-yes"), QStringLiteral("You said yes")}
            << AskButton{A::no, QStringLiteral("No"), false, QStringLiteral("ask-no"), QStringLiteral("You said no")};
    }
    if (canReply)
        out << AskButton{A::reply, QStringLiteral("Reply"), out.isEmpty(), QStringLiteral("ask-reply"),
                         QStringLiteral("Sent")};
    return out;
}

std::optional<AskReply> askButtonReply(AskButton::Action action)
{
    switch (action) {
    case AskButton::Action::allow:
        return AskAllow{};
    case AskButton::Action::deny:
        return AskDeny{};
    case AskButton::Action::yes:
        return AskYes{};
    case AskButton::Action::no:
        return AskNo{};
    case AskButton::Action::reply:
        break;
    }
    return std::nullopt;
}

QList<QByteArray> replyChunks(const Ask &ask, const AskReply &reply)
{
    return std::visit(Overloaded{
                          [&](const AskText &answer) -> QList<QByteArray> {
                              const QString t = text::trimmed(text::withoutControls(oneLine(answer.text)));
                              if (t.isEmpty())
                                  return {};
                              if (ask.kind == AskKind::permission)
                                  return {kEsc, t.toUtf8(), kCr};
                              return {t.toUtf8(), kCr};
                          },
                          [](const AskNo &) -> QList<QByteArray> {
                              return {QByteArrayLiteral("no"), kCr};
                          },
                          [](const AskYes &) -> QList<QByteArray> {
                              return {QByteArrayLiteral("yes"), kCr};
                          },
                          [](const AskDeny &) -> QList<QByteArray> { return {kEsc}; },
                          [](const AskAllow &) -> QList<QByteArray> { return {kCr}; },
                      },
                      reply);
}

QString askLine(const Ask &ask)
{
    QString line = text::collapsed(ask.text);
    if (ask.kind == AskKind::permission && ask.tool)
        line = *ask.tool + QStringLiteral(": ") + line;
    return text::ellipsized(line, 140, 139);
}

QString askHeading(const Ask &ask)
{
    switch (ask.kind) {
    case AskKind::done:
        return QStringLiteral("Stopped and said");
    case AskKind::input:
        return QStringLiteral("Is waiting for your input");
    case AskKind::permission:
        break;
    }
    if (!ask.tool)
        return QStringLiteral("Wants your permission");
    if (*ask.tool == QLatin1String("Bash"))
        return QStringLiteral("Wants to run a command");
    return QStringLiteral("Wants to use ") + *ask.tool;
}

QString askAge(int64_t atMs, int64_t nowMs)
{
    // Whole seconds, rounded down; a time in the future counts as now.
    uint64_t s = 0;
    if (nowMs > atMs)
        s = (uint64_t(nowMs) - uint64_t(atMs)) / 1000;
    if (s < 45)
        return QStringLiteral("just now");
    if (s < 60)
        return QStringLiteral("1m");
    if (s < 3600)
        return QString::number(s / 60) + QLatin1Char('m');
    if (s >= 24 * 3600)
        return QString::number(s / (24 * 3600)) + QLatin1Char('d');
    return QString::number(s / 3600) + QLatin1Char('h');
}

QList<AgentLaunch> agentLaunches(const QStringList &agents)
{
    QList<AgentLaunch> out;
    if (agents.contains(QStringLiteral("claude"))) {
        out.append({QStringLiteral("claude"), QStringLiteral("claude"), QStringLiteral("claude")});
        out.append({QStringLiteral("claude-skip"), QString::fromUtf8("claude \u00b7 skip permissions"),
                    QStringLiteral("claude --dangerously-skip-permissions")});
    }
    if (agents.contains(QStringLiteral("codex")))
        out.append({QStringLiteral("codex"), QStringLiteral("codex"), QStringLiteral("codex")});
    return out;
}

QByteArray launchInput(const QString &command)
{
    return command.toUtf8() + kCr;
}

} // namespace quenmar
