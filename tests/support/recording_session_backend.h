#pragma once

// A session backend for the session views' tests: every action is recorded in order as
// "name m/s[ arg]", a step named in `failing` throws, and the marks are what the test sets.

#include "ui/sessions/session_backend.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quenmar::testing {

// Records every step as "name m/s[ arg]"; a step named in `failing` throws.
class RecordingBackend final : public ui::SessionBackend
{
public:
    QStringList log;
    QStringList failing;
    std::optional<bool> mutedNow = false;
    Pins pinsNow{true, true, false};
    // Sessions muted or pinned besides what mutedNow and pinsNow say of all of them.
    QStringList mutedSessions;
    QStringList pinnedSessions;
    std::function<void()> onMarks;

    std::optional<bool> muted(const QString &, const QString &s) const override
    {
        return mutedNow ? std::optional<bool>(*mutedNow || mutedSessions.contains(s)) : std::nullopt;
    }
    Pins pins(const QString &, const QString &s) const override
    {
        return {pinsNow.loaded, pinsNow.usable, pinsNow.loaded && (pinsNow.pinned || pinnedSessions.contains(s))};
    }
    std::shared_ptr<void> watchMarks(std::function<void()> onChange) override
    {
        onMarks = std::move(onChange);
        return std::make_shared<int>(0);
    }
    QCoro::Task<> setMuted(QString m, QString s, bool muted) override { return step("setMuted", m, s, flag(muted)); }
    void refreshMutes() override { log.append(QStringLiteral("refreshMutes")); }
    QCoro::Task<> pushMute(QString m, QString s, bool muted) override { return step("pushMute", m, s, flag(muted)); }
    QCoro::Task<> togglePin(QString m, QString s) override { return step("togglePin", m, s); }
    QCoro::Task<> forgetPin(QString m, QString s) override { return step("forgetPin", m, s); }
    QCoro::Task<> moveSession(QString m, QString s, std::optional<QString> ws) override
    {
        return step("moveSession", m, s, ws.value_or(QStringLiteral("<none>")));
    }
    QCoro::Task<> rename(QString m, QString s, QString name) override { return step("rename", m, s, name); }
    QCoro::Task<> stop(QString m, QString s) override { return step("stop", m, s); }
    QCoro::Task<> dismiss(QString m, QString s) override { return step("dismiss", m, s); }

private:
    static QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
    // By value: a caller may start the step after its own arguments are gone.
    QCoro::Task<> step(const char *name, QString m, QString s, QString arg = QString())
    {
        const QString n = QString::fromLatin1(name);
        log.append(n + QLatin1Char(' ') + m + QLatin1Char('/') + s
                   + (arg.isNull() ? QString() : QLatin1Char(' ') + arg));
        if (failing.contains(n))
            throw std::runtime_error("refused");
        co_return;
    }
};

} // namespace quenmar::testing
