#include "ui/logic/vitals_text.h"

namespace quenmar {

namespace {

const QString kClaude = QStringLiteral("claude");
const QString kCodex = QStringLiteral("codex");

bool fresh(int64_t atMs, int64_t nowMs)
{
    return nowMs - atMs <= kVitalsFreshMs;
}

VitalsPart label(const QString &text)
{
    return {text, VitalsTone::fgSoft, false};
}

VitalsPart windowValue(const AgentLimits &limits, const LimitWindow &w, int64_t nowMs)
{
    const std::optional<int> left = w.left(nowMs);
    VitalsTone tone = fresh(limits.at, nowMs) ? VitalsTone::fg : VitalsTone::fgFaint;
    if (left && *left <= 9)
        tone = VitalsTone::dangerText;
    return {left ? QString::number(*left) + QLatin1Char('%') : QStringLiteral("\u2014"), tone, true};
}

VitalsPart loadValue(int pct)
{
    return {QString::number(pct) + QLatin1Char('%'), pct >= 90 ? VitalsTone::dangerText : VitalsTone::fg, true};
}

QString gigabytes(int64_t bytes)
{
    return QString::number(double(bytes) / double(int64_t(1) << 30), 'f', 1);
}

} // namespace

QString agentTitle(const QString &agent)
{
    if (agent == kClaude)
        return QStringLiteral("Claude Code");
    if (agent == kCodex)
        return QStringLiteral("Codex");
    return agent;
}

QList<VitalsFact> vitalsFacts(const MachineVitals &vitals, const std::optional<QString> &build,
                              const std::optional<QString> &latest, int64_t nowMs)
{
    const bool behind = daemonBehind(build, latest);
    QList<VitalsFact> facts;
    if (vitals.isEmpty() && !behind)
        return facts;
    if (behind) {
        facts.append({QStringLiteral("vitals-update"),
                      VitalsFactKind::update,
                      QString(),
                      {{QStringLiteral("Update available"), VitalsTone::warn, false}}});
    }
    for (const QString &agent : {kClaude, kCodex}) {
        const auto it = vitals.limits().constFind(agent);
        if (it == vitals.limits().constEnd())
            continue;
        VitalsFact fact{QStringLiteral("vitals-") + agent, VitalsFactKind::limits, agent, {label(agentTitle(agent))}};
        const auto windows = it->windows();
        for (qsizetype i = 0; i < windows.size(); ++i) {
            if (i > 0)
                fact.parts.append(label(QStringLiteral("\u00b7 ") + windows[i].longLabel));
            fact.parts.append(windowValue(*it, windows[i].w, nowMs));
            fact.parts.append(label(QStringLiteral("left")));
        }
        facts.append(std::move(fact));
    }
    if (const auto &stats = vitals.stats()) {
        facts.append({QStringLiteral("vitals-sys"),
                      VitalsFactKind::sys,
                      QString(),
                      {label(QStringLiteral("CPU")), loadValue(stats->cpuPct()), label(QStringLiteral("Memory")),
                       loadValue(stats->memPct())}});
    }
    return facts;
}

QString updateSentence(const QString &build, const QString &latest)
{
    return QStringLiteral("This machine runs quenmard ") + build + QStringLiteral("; ") + latest
        + QStringLiteral(" is out. Run this on the machine:");
}

QString limitsTitle(const AgentLimits &limits)
{
    return agentTitle(limits.agent) + QStringLiteral(" budget");
}

QList<VitalsLine> limitsLines(const AgentLimits &limits, int64_t nowMs)
{
    QList<VitalsLine> lines;
    for (const auto &window : limits.windows()) {
        const std::optional<int> left = window.w.left(nowMs);
        VitalsLine line{QStringLiteral("Per ") + window.longLabel,
                        left ? QString::number(*left) + QStringLiteral("% left") : QStringLiteral("rolled over"),
                        QString()};
        if (left) {
            const QString until = untilReset(window.w.resetsAt, nowMs);
            if (!until.isEmpty())
                line.third = QStringLiteral("resets in ") + until;
        }
        lines.append(line);
    }
    return lines;
}

QString limitsNote(const AgentLimits &limits, int64_t nowMs)
{
    return QStringLiteral("Read on the machine ") + readingAge(limits.at, nowMs)
        + (fresh(limits.at, nowMs) ? QStringLiteral(".")
                                   : QStringLiteral(" \u2014 it updates when the agent next runs."));
}

QList<VitalsLine> sysLines(const SysStats &stats)
{
    return {{QStringLiteral("CPU"), QString::number(stats.cpuPct()) + QStringLiteral("% busy"), QString()},
            {QStringLiteral("Memory"), QString::number(stats.memPct()) + QStringLiteral("% used"),
             gigabytes(stats.memUsed) + QStringLiteral(" of ") + gigabytes(stats.memTotal) + QStringLiteral(" GB")}};
}

} // namespace quenmar
