#include "core/session/machine_vitals.h"

#include "core/wire/lenient_json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quenmar {

using wire::Json;
using wire::member;
using wire::truncatedIntOf;

namespace {

std::optional<double> real(const Json *v)
{
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

int roundClamped(double v)
{
    return int(std::lround(std::clamp(v, 0.0, 100.0)));
}

// a * 1000 without overflow (saturating).
int64_t secondsToMs(int64_t s)
{
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 1000;
    if (s > limit)
        return std::numeric_limits<int64_t>::max();
    if (s < -limit)
        return std::numeric_limits<int64_t>::min();
    return s * 1000;
}

// Difference a - b in whole seconds (both in ms), rounded down, without overflow: each side is
// split into whole seconds and a remainder in [0, 1000), so only the seconds are subtracted.
int64_t wholeSecondsBetween(int64_t aMs, int64_t bMs)
{
    const auto split = [](int64_t ms) {
        int64_t seconds = ms / 1000;
        int64_t rest = ms % 1000;
        if (rest < 0) {
            rest += 1000;
            --seconds;
        }
        return std::pair{seconds, rest};
    };
    const auto [aSeconds, aRest] = split(aMs);
    const auto [bSeconds, bRest] = split(bMs);
    return aSeconds - bSeconds - (aRest < bRest ? 1 : 0);
}

} // namespace

std::optional<LimitWindow> LimitWindow::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto used = real(member(value, "used"));
    if (!used)
        return std::nullopt;
    LimitWindow w;
    w.used = *used;
    w.resetsAt = truncatedIntOf(value, "resets_at").value_or(0);
    const auto minutes = truncatedIntOf(value, "window_minutes");
    if (minutes && *minutes > 0)
        w.windowMinutes = *minutes;
    return w;
}

std::optional<int> LimitWindow::left(int64_t nowMs) const
{
    if (resetsAt <= 0 || nowMs < secondsToMs(resetsAt))
        return roundClamped(100.0 - used);
    return std::nullopt;
}

std::optional<AgentLimits> AgentLimits::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto at = truncatedIntOf(value, "at");
    if (!at)
        return std::nullopt;
    AgentLimits l;
    if (const Json *five = member(value, "five_hour"))
        l.fiveHour = LimitWindow::fromJson(*five);
    if (const Json *seven = member(value, "seven_day"))
        l.sevenDay = LimitWindow::fromJson(*seven);
    if (!l.fiveHour && !l.sevenDay)
        return std::nullopt;
    const Json *agent = member(value, "agent");
    l.agent = agent && agent->is_string() && agent->get_ref<const std::string &>() == "codex"
        ? QStringLiteral("codex")
        : QStringLiteral("claude");
    l.at = *at;
    return l;
}

QList<AgentLimits::Window> AgentLimits::windows() const
{
    QList<Window> out;
    if (fiveHour) {
        out.append({windowLabel(fiveHour->windowMinutes, QStringLiteral("5 hours"), true),
                    windowLabel(fiveHour->windowMinutes, QStringLiteral("5h")), *fiveHour});
    }
    if (sevenDay) {
        out.append({windowLabel(sevenDay->windowMinutes, QStringLiteral("7 days"), true),
                    windowLabel(sevenDay->windowMinutes, QStringLiteral("7d")), *sevenDay});
    }
    return out;
}

std::optional<SysStats> SysStats::fromJson(const Json &value)
{
    const auto cpu = real(member(value, "cpu"));
    const auto used = truncatedIntOf(value, "mem_used");
    const auto total = truncatedIntOf(value, "mem_total");
    // A total that is a fraction below 1 truncates to 0 and so is refused too.
    if (!cpu || !used || !total || *total <= 0)
        return std::nullopt;
    return SysStats{*cpu, *used, *total};
}

int SysStats::cpuPct() const
{
    return roundClamped(cpu);
}

int SysStats::memPct() const
{
    return roundClamped(double(memUsed) / double(memTotal) * 100.0);
}

MachineVitals::MachineVitals() : m_d(std::make_shared<const Data>()) {}

bool MachineVitals::isEmpty() const
{
    return m_d->limits.isEmpty() && !m_d->stats;
}

MachineVitals MachineVitals::apply(const Json &message) const
{
    const Json *t = member(message, "t");
    if (!t || !t->is_string())
        return *this;
    const std::string &type = t->get_ref<const std::string &>();
    if (type == "limits") {
        const Json *limits = member(message, "limits");
        const auto reading = limits ? AgentLimits::fromJson(*limits) : std::nullopt;
        if (!reading)
            return *this;
        auto d = std::make_shared<Data>(*m_d);
        d->limits.insert(reading->agent, *reading);
        return MachineVitals(std::move(d));
    }
    if (type == "stats") {
        const auto stats = SysStats::fromJson(message);
        if (!stats)
            return *this;
        auto d = std::make_shared<Data>(*m_d);
        d->stats = *stats;
        return MachineVitals(std::move(d));
    }
    if (type == "agents") {
        const Json *agents = member(message, "agents");
        if (!agents || !agents->is_array())
            return *this;
        auto d = std::make_shared<Data>(*m_d);
        d->agents.clear();
        for (const Json &a : *agents) {
            if (a.is_string())
                d->agents.append(wire::asString(a, "agent"));
        }
        return MachineVitals(std::move(d));
    }
    return *this;
}

QString windowLabel(std::optional<int64_t> minutes, const QString &fallback, bool longForm)
{
    if (!minutes || *minutes <= 0)
        return fallback;
    const int64_t m = *minutes;
    if (m % 1440 == 0) {
        const int64_t d = m / 1440;
        if (!longForm)
            return QStringLiteral("%1d").arg(d);
        return d == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(d);
    }
    if (m % 60 == 0) {
        const int64_t h = m / 60;
        if (!longForm)
            return QStringLiteral("%1h").arg(h);
        return h == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(h);
    }
    return longForm ? QStringLiteral("%1 minutes").arg(m) : QStringLiteral("%1m").arg(m);
}

QString readingAge(int64_t atMs, int64_t nowMs)
{
    const int64_t s = wholeSecondsBetween(nowMs, atMs);
    if (s < 60)
        return QStringLiteral("just now");
    if (s >= 86400)
        return QStringLiteral("%1d ago").arg(s / 86400);
    if (s < 3600)
        return QStringLiteral("%1m ago").arg(s / 60);
    return QStringLiteral("%1h ago").arg(s / 3600);
}

QString untilReset(int64_t resetsAtS, int64_t nowMs)
{
    if (resetsAtS < 1)
        return QString();
    const int64_t s = wholeSecondsBetween(secondsToMs(resetsAtS), nowMs);
    if (s < 1)
        return QStringLiteral("any moment");
    const int64_t d = s / 86400;
    const int64_t h = s / 3600;
    if (d > 0) {
        const int64_t hours = h - 24 * d;
        return hours == 0 ? QStringLiteral("%1d").arg(d) : QStringLiteral("%1d %2h").arg(d).arg(hours);
    }
    const int64_t m = s / 60;
    if (h < 1)
        return QStringLiteral("%1m").arg(std::max<int64_t>(m, 1));
    const int64_t minutes = m - 60 * h;
    return minutes == 0 ? QStringLiteral("%1h").arg(h) : QStringLiteral("%1h %2m").arg(h).arg(minutes);
}

namespace {

// The leading dotted digit groups of a version, each without leading zeros (kept as digit
// text, so components of any length compare correctly); nullopt when it does not begin so.
std::optional<QList<QString>> versionParts(const QString &version)
{
    const QString v = version.trimmed();
    qsizetype i = 0;
    if (i < v.size() && v[i] == u'v')
        ++i;
    auto isDigit = [&](qsizetype k) { return k < v.size() && v[k] >= u'0' && v[k] <= u'9'; };
    if (!isDigit(i))
        return std::nullopt;
    QList<QString> parts;
    while (true) {
        const qsizetype start = i;
        while (isDigit(i))
            ++i;
        QString digits = v.mid(start, i - start);
        qsizetype z = 0;
        while (z + 1 < digits.size() && digits[z] == u'0')
            ++z;
        parts.append(digits.mid(z));
        if (i < v.size() && v[i] == u'.' && isDigit(i + 1))
            ++i;
        else
            break;
    }
    return parts;
}

int compareDigits(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool daemonBehind(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a || !b)
        return false;
    const auto pa = versionParts(*a);
    const auto pb = versionParts(*b);
    if (!pa || !pb)
        return false;
    const qsizetype n = std::max(pa->size(), pb->size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString ca = i < pa->size() ? pa->at(i) : QStringLiteral("0");
        const QString cb = i < pb->size() ? pb->at(i) : QStringLiteral("0");
        const int c = compareDigits(ca, cb);
        if (c != 0)
            return c < 0;
    }
    return false;
}

} // namespace quenmar
