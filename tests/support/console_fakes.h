#pragma once

// Fakes for the console's controllers: a machine feed the test pushes snapshots into, a pane
// source without engines, and snapshots written as "A:r5 B:w1" (id, status letter, sequence).

#include "core/termpane/pane_registry.h"
#include "ui/console/machine_view_state.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <memory>

namespace quenmar::testing {

class NoSource final : public termpane::SessionSource
{
public:
    std::shared_ptr<void> watch(const QString &, std::function<void(termpane::PaneLinkPtr)>,
                                std::function<void(bool)>) override
    {
        return nullptr;
    }
};

class FakeFeed final : public ui::MachineFeed
{
public:
    std::shared_ptr<void> watch(const QString &machineId, std::function<void(const ui::MachineSnapshot &)> onChange,
                                std::function<void(const QString &)> onRefusal) override
    {
        auto entry = std::make_shared<Entry>(Entry{std::move(onChange), std::move(onRefusal)});
        watchers[machineId] = entry;
        if (snaps.contains(machineId))
            entry->onChange(snaps.value(machineId));
        return entry;
    }
    void push(const QString &machineId, const ui::MachineSnapshot &snap)
    {
        snaps[machineId] = snap;
        if (auto e = watchers.value(machineId).lock())
            e->onChange(snap);
    }
    void refuse(const QString &machineId, const QString &text)
    {
        if (auto e = watchers.value(machineId).lock())
            e->onRefusal(text);
    }

    struct Entry
    {
        std::function<void(const ui::MachineSnapshot &)> onChange;
        std::function<void(const QString &)> onRefusal;
    };
    QHash<QString, std::weak_ptr<Entry>> watchers;
    QHash<QString, ui::MachineSnapshot> snaps;
};

inline SessionStatus statusOf(QChar c)
{
    switch (c.toLatin1()) {
    case 'w':
        return SessionStatus::waiting;
    case 'd':
        return SessionStatus::done;
    default:
        return SessionStatus::running;
    }
}

// "A:r5 B:w1 C:s2": id, status letter (r running, w waiting, d done, s a running shell without
// agent hooks), sequence number.
inline ui::MachineSnapshot snapshot(const QString &spec, int64_t lastSeen)
{
    ui::MachineSnapshot s;
    s.listLoaded = true;
    s.machine = Machine{QStringLiteral("m1"), QStringLiteral("box"), lastSeen, std::nullopt};
    s.sessionsKnown = true;
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto bits = part.split(QLatin1Char(':'));
        // "s": a running shell without agent hooks.
        const bool shell = bits[1][0] == QLatin1Char('s');
        s.sessions.put(std::make_shared<SessionView>(
            bits[0], QString(), QString(), bits[1].mid(1).toLongLong(), statusOf(bits[1][0]),
            shell ? std::optional<QString>(QStringLiteral("none")) : std::nullopt));
    }
    return s;
}

template<typename T>
inline QCoro::Task<T> ready(T value)
{
    co_return value;
}

} // namespace quenmar::testing
