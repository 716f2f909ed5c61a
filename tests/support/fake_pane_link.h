#pragma once

// A recording stand-in for a machine's session engine, as a pane sees it: every call is logged
// as one line ("attach s1", "focus s1 80x24", "resize s1 100x30", "input s1 ls\r",
// "detach s1", "upload s1 jpg 5"); output and security events are pushed by the test.

#include "core/async/clock.h"
#include "core/session/session_errors.h"
#include "core/termpane/pane_link.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace quenmar::termpane::testing {

// Control bytes as \xNN, the rest as text.
inline QString printable(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QChar::fromLatin1(c);
    }
    return out;
}

class FakeLink final : public PaneLink
{
public:
    const void *engine() const override { return this; }

    QCoro::Task<void> attach(QString sessionId) override
    {
        log << QStringLiteral("attach ") + sessionId;
        if (attachFails)
            throw std::runtime_error("attach failed");
        co_return;
    }
    void detach(const QString &sessionId) override { log << QStringLiteral("detach ") + sessionId; }
    void resize(const QString &sessionId, int cols, int rows) override
    {
        log << QStringLiteral("resize %1 %2x%3").arg(sessionId).arg(cols).arg(rows);
    }
    void focus(const QString &sessionId, int cols, int rows) override
    {
        log << QStringLiteral("focus %1 %2x%3").arg(sessionId).arg(cols).arg(rows);
    }
    void sendInput(const QString &sessionId, const QByteArray &bytes) override
    {
        log << QStringLiteral("input %1 %2").arg(sessionId, printable(bytes));
        sent += bytes;
    }
    QCoro::Task<QString> uploadFile(QString sessionId, QByteArray bytes, std::function<void(double)> progress,
                                    QString ext) override
    {
        log << QStringLiteral("upload %1 %2 %3").arg(sessionId, ext).arg(bytes.size());
        if (progress)
            progress(0.5);
        if (uploadClock)
            co_await uploadClock->sleep(uploadDelay);
        if (uploadError)
            throw UploadError(*uploadError);
        co_return uploadPath.arg(++uploads);
    }
    StreamSubscription watchOutput(QObject *, std::function<void(const OutputEvent &)> onEvent) override
    {
        out = std::move(onEvent);
        return StreamSubscription([this] { out = {}; });
    }
    StreamSubscription watchSecurity(QObject *, std::function<void()> onEvent) override
    {
        sec = std::move(onEvent);
        return StreamSubscription([this] { sec = {}; });
    }

    void output(const QByteArray &bytes, const QString &sessionId = QStringLiteral("s1"), bool replay = false)
    {
        if (out)
            out(OutputEvent{bytes, sessionId, std::nullopt, replay});
    }
    void size(int cols, int rows, bool mine, const QString &sessionId = QStringLiteral("s1"))
    {
        if (out)
            out(OutputEvent{{}, sessionId, PtySize{cols, rows, mine}, false});
    }
    void security()
    {
        if (sec)
            sec();
    }
    // The lines that start with one of the words.
    QStringList only(const QStringList &words) const
    {
        QStringList o;
        for (const QString &l : log) {
            if (words.contains(l.section(QLatin1Char(' '), 0, 0)))
                o << l;
        }
        return o;
    }

    QStringList log;
    QByteArray sent;
    bool attachFails = false;
    std::optional<QString> uploadError;
    QString uploadPath = QStringLiteral("/home/u/.q/up-%1.jpg");
    int uploads = 0;
    // With a clock, every upload takes uploadDelay on it.
    Clock *uploadClock = nullptr;
    std::chrono::milliseconds uploadDelay{0};
    std::function<void(const OutputEvent &)> out;
    std::function<void()> sec;
};

} // namespace quenmar::termpane::testing
