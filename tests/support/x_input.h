#pragma once

// Real input on the X server through xdotool, as a user's pointer and keyboard give it: for
// tests that drive programs on a virtual X server.

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <functional>
#include <optional>

namespace quenmar::testing {

inline bool xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        qWarning("xdotool %s failed: %s", qPrintable(args.join(QLatin1Char(' '))),
                 p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The shown window of the keyring's own password prompt (gcr-prompter), or an empty text.
inline QString keyringPromptWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                  QStringLiteral("gcr-prompter")});
    search.waitForFinished(10000);
    return QString::fromLatin1(search.readAllStandardOutput().trimmed()).section(QLatin1Char('\n'), 0, 0);
}

// Where the pointer is, as the X server has it.
inline std::optional<QPoint> pointerPosition()
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return std::nullopt;
    QPoint at;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// Moves the pointer to `to` and waits until the X server has moved it. xdotool's --sync waits
// for the pointer to move, which it never does when it is already there.
inline bool movePointer(QPoint to)
{
    if (pointerPosition() == to)
        return true;
    return xdotool(
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(to.x()), QString::number(to.y())});
}

// Presses at `from`, moves in steps to `to` (a drag needs moves to start and to enter a target)
// and releases there: once `overTarget` holds, where it is given (the target shows it is
// hovered, so the moves have been taken in before the release), else after a short rest.
inline bool dragWithPointer(QPoint from, QPoint to, const std::function<bool()> &overTarget = {})
{
    const auto move = [](QPoint p) { return movePointer(p); };
    if (!move(from) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    for (int i = 1; i <= 16; ++i) {
        if (!move(from + (to - from) * i / 16))
            return false;
        QTest::qWait(30);
    }
    bool over = true;
    if (overTarget)
        over = QTest::qWaitFor(overTarget, 20000);
    else
        QTest::qWait(150);
    if (!over)
        qWarning("the drop target never showed the drag over it");
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}) && over;
}

} // namespace quenmar::testing
