#pragma once

#include "core/wire/json_fwd.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace quenmar {

// One usage window of an agent's allowance.
struct LimitWindow
{
    double used = 0;      // percent of the window's allowance used
    int64_t resetsAt = 0; // seconds since the epoch; 0 when not reported
    std::optional<int64_t> windowMinutes;

    static std::optional<LimitWindow> fromJson(const wire::Json &value);
    // Percent left, or nullopt once the window has reset since the reading.
    std::optional<int> left(int64_t nowMs) const;

    friend bool operator==(const LimitWindow &, const LimitWindow &) = default;
};

// One agent's budget reading.
struct AgentLimits
{
    QString agent;  // "claude" or "codex"
    int64_t at = 0; // when the machine read it, milliseconds since the epoch
    std::optional<LimitWindow> fiveHour;
    std::optional<LimitWindow> sevenDay;

    struct Window
    {
        QString longLabel;
        QString shortLabel;
        LimitWindow w;
    };

    static std::optional<AgentLimits> fromJson(const wire::Json &value);
    // The present windows, five-hour first, with their labels.
    QList<Window> windows() const;

    friend bool operator==(const AgentLimits &, const AgentLimits &) = default;
};

// A machine's load.
struct SysStats
{
    double cpu = 0; // percent, as reported
    int64_t memUsed = 0;
    int64_t memTotal = 1;

    static std::optional<SysStats> fromJson(const wire::Json &value);
    int cpuPct() const;
    int memPct() const;

    friend bool operator==(const SysStats &, const SysStats &) = default;
};

// The latest vitals of a machine: agent budgets, load and installed agents. Immutable.
class MachineVitals final
{
public:
    MachineVitals(); // the empty reading

    const QMap<QString, AgentLimits> &limits() const { return m_d->limits; }
    const std::optional<SysStats> &stats() const { return m_d->stats; }
    const QStringList &agents() const { return m_d->agents; }

    // No limits and no stats (the agent list does not count).
    bool isEmpty() const;

    // Folds one vitals message in. When nothing applies the result is this very reading
    // (sameReading answers true).
    MachineVitals apply(const wire::Json &message) const;

    // The very same reading object, not merely equal contents.
    bool sameReading(const MachineVitals &other) const { return m_d == other.m_d; }

    friend bool operator==(const MachineVitals &a, const MachineVitals &b)
    {
        return a.m_d == b.m_d
            || (a.m_d->limits == b.m_d->limits && a.m_d->stats == b.m_d->stats && a.m_d->agents == b.m_d->agents);
    }

private:
    struct Data
    {
        QMap<QString, AgentLimits> limits;
        std::optional<SysStats> stats;
        QStringList agents;
    };
    explicit MachineVitals(std::shared_ptr<const Data> d) : m_d(std::move(d)) {}
    std::shared_ptr<const Data> m_d;
};

// "5h" / "5 hours", "7d" / "7 days", "90m" / "90 minutes"; the fallback without minutes.
QString windowLabel(std::optional<int64_t> minutes, const QString &fallback, bool longForm = false);
// "just now", "12m ago", "3h ago", "2d ago".
QString readingAge(int64_t atMs, int64_t nowMs);
// "" without a reset time, "any moment" once it passed, else "1h 30m", "1d 2h", "5m", ...
QString untilReset(int64_t resetsAtS, int64_t nowMs);
// Whether dotted version a is older than b; false when either is missing or unreadable.
bool daemonBehind(const std::optional<QString> &a, const std::optional<QString> &b);

} // namespace quenmar
