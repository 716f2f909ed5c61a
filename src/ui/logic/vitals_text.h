#pragma once

// What the vitals strip and its three sheets say, for a reading and a time given by the
// caller: pure formatters, with no clock of their own. The strip takes "now" once when it is
// built; its ages and reset times move only when it is built again.

#include "core/session/machine_vitals.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar {

// The colour role of a part (a QzTokens role).
enum class VitalsTone { fg, fgSoft, fgFaint, dangerText, warn };

struct VitalsPart
{
    QString text;
    VitalsTone tone = VitalsTone::fg;
    bool value = false; // a value (bold) rather than a label

    friend bool operator==(const VitalsPart &, const VitalsPart &) = default;
};

enum class VitalsFactKind { update, limits, sys };

struct VitalsFact
{
    QString key; // "vitals-update", "vitals-claude", "vitals-codex", "vitals-sys"
    VitalsFactKind kind = VitalsFactKind::update;
    QString agent; // limits facts: the agent
    QList<VitalsPart> parts;
};

// A reading older than this is shown faint.
inline constexpr int64_t kVitalsFreshMs = 600000;

// "Claude Code" for "claude", "Codex" for "codex", else the name itself.
QString agentTitle(const QString &agent);

// The facts of the strip, in order; empty when there is nothing to show (an empty reading and
// a daemon that is not behind).
QList<VitalsFact> vitalsFacts(const MachineVitals &vitals, const std::optional<QString> &build,
                              const std::optional<QString> &latest, int64_t nowMs);

// One line of a sheet: label, value and an optional third column.
struct VitalsLine
{
    QString label;
    QString value;
    QString third;

    friend bool operator==(const VitalsLine &, const VitalsLine &) = default;
};

// The update sheet's first sentence.
QString updateSentence(const QString &build, const QString &latest);
inline constexpr char kUpdateCommand[] = "sudo quenmard update";

// "<agent title> budget".
QString limitsTitle(const AgentLimits &limits);
// One line per window: "Per <long label>", "<n>% left" or "rolled over", "resets in <t>".
QList<VitalsLine> limitsLines(const AgentLimits &limits, int64_t nowMs);
// "Read on the machine <age>." or "... <age> — it updates when the agent next runs.".
QString limitsNote(const AgentLimits &limits, int64_t nowMs);

// "CPU" "<n>% busy"; "Memory" "<n>% used" "<used> of <total> GB".
QList<VitalsLine> sysLines(const SysStats &stats);

} // namespace quenmar
