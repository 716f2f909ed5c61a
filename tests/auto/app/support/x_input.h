#pragma once

// Real input on the X server through xdotool, as a user's pointer and keyboard give it: for
// tests that drive programs on a virtual X server.

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace quenmar::testing {

inline bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        qWarning("xdotool %s failed: %s", qPrintable(args.join(QLatin1Char(' '))), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Presses at `from`, moves in steps to `to` (a drag needs moves to start and to enter a target)
// and releases there.
inline bool dragWithPointer(QPoint from, QPoint to)
{
    const auto move = [](QPoint p) {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y())});
    };
    if (!move(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    for (int i = 1; i <= 16; ++i) {
        if (!move(from + (to - from) * i / 16))
            return false;
        QTest::qWait(30);
    }
    QTest::qWait(150);
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

} // namespace quenmar::testing
