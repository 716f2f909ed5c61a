#include "ui/logic/launch_presets.h"

#include "core/agent/ask_reply.h"

namespace quenmar {

QList<LaunchPreset> launchPresets(const std::optional<QStringList> &agents)
{
    QList<LaunchPreset> out;
    for (const AgentLaunch &launch :
         agentLaunches(agents.value_or(QStringList{QStringLiteral("claude"), QStringLiteral("codex")})))
        out.append({launch.label, launch.command});
    out.append({QStringLiteral("shell"), QString()});
    return out;
}

QString launchTail(const QString &directory)
{
    // Walk back over the last 29 code points; a low surrogate preceded by its high one counts
    // as one.
    qsizetype start = directory.size();
    int count = 0;
    while (start > 0 && count < kTailChars) {
        --start;
        if (directory.at(start).isLowSurrogate() && start > 0 && directory.at(start - 1).isHighSurrogate())
            --start;
        ++count;
    }
    if (start == 0)
        return directory; // 30 or fewer code points
    // More than 30: keep the last 29.
    qsizetype keep = directory.size();
    for (int i = 0; i < kTailChars - 1; ++i) {
        --keep;
        if (directory.at(keep).isLowSurrogate() && keep > 0 && directory.at(keep - 1).isHighSurrogate())
            --keep;
    }
    return QStringLiteral("\u2026") + directory.mid(keep);
}

} // namespace quenmar
