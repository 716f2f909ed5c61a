#pragma once

// The new-session sheet's rules: the launch presets offered for a machine's installed agents
// and the short form of a working directory.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenmar {

struct LaunchPreset
{
    QString label;
    QString command; // empty: a plain shell

    friend bool operator==(const LaunchPreset &, const LaunchPreset &) = default;
};

// The agent launches for `agents` (claude's before codex's, only agents in the list), or for
// "claude" and "codex" when the agents are unknown, followed by ("shell", "").
QList<LaunchPreset> launchPresets(const std::optional<QStringList> &agents);

// The characters shown of a working directory at most.
inline constexpr int kTailChars = 30;

// A directory of at most 30 characters (code points) unchanged; a longer one as "…" and its
// last 29. A surrogate pair is one character and is never split.
QString launchTail(const QString &directory);

} // namespace quenmar
