#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Faults the relay can inject for tests: drop or delay matching frames, or close
// the link a matching frame arrived on.
//
// A rule is written "<action>[:key=value,key=value...]" with the action one of
// drop, delay, close, and the keys:
//   dir=up|down|both    up = client to daemon, down = daemon to client (default both)
//   type=<0..255>       only frames of this type (default any)
//   channel=<name>      only frames on this channel (default any; "channel=" is the empty name)
//   after=<n>           let the first n matching frames pass (default 0)
//   every=<k>           act on every k-th matching frame after that (default 1)
//   count=<c>           act at most c times (default unlimited; close defaults to 1)
//   ms=<d>              the delay of a delay rule (default 1000)
namespace quenmar::standin {

enum class FaultAction { Drop, Delay, Close };
enum class FrameDirection { Up, Down };

struct FaultRule
{
    FaultAction action = FaultAction::Drop;
    bool up = true;
    bool down = true;
    int type = -1;
    std::optional<QByteArray> channel;
    int after = 0;
    int every = 1;
    int count = -1;
    int delayMs = 1000;

    // Running state.
    int seen = 0;
    int acted = 0;
};

struct FaultDecision
{
    enum Kind { Pass, Drop, Delay, Close } kind = Pass;
    int delayMs = 0;
};

class FaultPlan
{
public:
    // Parses one rule; on failure returns nothing and sets `error`.
    static std::optional<FaultRule> parseRule(const QString &text, QString *error = nullptr);

    void add(const FaultRule &rule) { m_rules.append(rule); }
    void clear() { m_rules.clear(); }
    bool isEmpty() const { return m_rules.isEmpty(); }

    // Decides the fate of one frame; the first rule that acts wins. Every matching
    // rule counts the frame.
    FaultDecision decide(FrameDirection dir, quint8 type, const QByteArray &channel);

private:
    QList<FaultRule> m_rules;
};

} // namespace quenmar::standin
