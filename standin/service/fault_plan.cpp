#include "service/fault_plan.h"

#include <QStringList>

namespace quenmar::standin {

namespace {
bool readInt(const QString &text, int min, int max, int *out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}
} // namespace

std::optional<FaultRule> FaultPlan::parseRule(const QString &text, QString *error)
{
    auto bad = [error](const QString &why) -> std::optional<FaultRule> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString action = colon < 0 ? text : text.left(colon);
    const QString rest = colon < 0 ? QString() : text.mid(colon + 1);
    FaultRule rule;
    if (action == QLatin1String("drop"))
        rule.action = FaultAction::Drop;
    else if (action == QLatin1String("delay"))
        rule.action = FaultAction::Delay;
    else if (action == QLatin1String("close")) {
        rule.action = FaultAction::Close;
        rule.count = 1;
    } else
        return bad(QStringLiteral("unknown fault action \"%1\"").arg(action));

    if (!rest.isEmpty()) {
        for (const QString &pair : rest.split(QLatin1Char(','))) {
            const int eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0)
                return bad(QStringLiteral("fault option \"%1\" is not key=value").arg(pair));
            const QString key = pair.left(eq);
            const QString value = pair.mid(eq + 1);
            if (key == QLatin1String("dir")) {
                if (value == QLatin1String("up")) {
                    rule.up = true;
                    rule.down = false;
                } else if (value == QLatin1String("down")) {
                    rule.up = false;
                    rule.down = true;
                } else if (value == QLatin1String("both")) {
                    rule.up = rule.down = true;
                } else
                    return bad(QStringLiteral("dir must be up, down or both"));
            } else if (key == QLatin1String("type")) {
                if (!readInt(value, 0, 255, &rule.type))
                    return bad(QStringLiteral("type must be 0..255"));
            } else if (key == QLatin1String("channel")) {
                rule.channel = value.toUtf8();
            } else if (key == QLatin1String("after")) {
                if (!readInt(value, 0, 1 << 30, &rule.after))
                    return bad(QStringLiteral("after must be a count"));
            } else if (key == QLatin1String("every")) {
                if (!readInt(value, 1, 1 << 30, &rule.every))
                    return bad(QStringLiteral("every must be at least 1"));
            } else if (key == QLatin1String("count")) {
                if (!readInt(value, 1, 1 << 30, &rule.count))
                    return bad(QStringLiteral("count must be at least 1"));
            } else if (key == QLatin1String("ms")) {
                if (!readInt(value, 0, 600000, &rule.delayMs))
                    return bad(QStringLiteral("ms must be 0..600000"));
            } else {
                return bad(QStringLiteral("unknown fault option \"%1\"").arg(key));
            }
        }
    }
    return rule;
}

FaultDecision FaultPlan::decide(FrameDirection dir, quint8 type, const QByteArray &channel)
{
    FaultDecision decision;
    for (FaultRule &rule : m_rules) {
        if ((dir == FrameDirection::Up && !rule.up) || (dir == FrameDirection::Down && !rule.down))
            continue;
        if (rule.type >= 0 && rule.type != type)
            continue;
        if (rule.channel && *rule.channel != channel)
            continue;
        const int index = rule.seen++;
        if (decision.kind != FaultDecision::Pass)
            continue;
        if (index < rule.after || (index - rule.after) % rule.every != 0)
            continue;
        if (rule.count >= 0 && rule.acted >= rule.count)
            continue;
        ++rule.acted;
        switch (rule.action) {
        case FaultAction::Drop:
            decision.kind = FaultDecision::Drop;
            break;
        case FaultAction::Delay:
            decision.kind = FaultDecision::Delay;
            decision.delayMs = rule.delayMs;
            break;
        case FaultAction::Close:
            decision.kind = FaultDecision::Close;
            break;
        }
    }
    return decision;
}

} // namespace quenmar::standin
