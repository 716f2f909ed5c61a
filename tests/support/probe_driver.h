#pragma once

// Drives the real program as a user does, for tests that start it as its own process: real
// pointer and keyboard input through xdotool, and looks at the window through the program's
// read-only window probe (QUENMAR_WINDOW_PROBE: positions, texts, the location, terminal lines).
// Every wait polls the probe until the screen shows what is waited for, never a fixed time.

#include "support/wait.h"
#include "support/x_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRect>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace quenmar::testing {

inline QRect rectOf(const QJsonObject &item)
{
    return QRect(item.value(QStringLiteral("x")).toInt(), item.value(QStringLiteral("y")).toInt(),
                 item.value(QStringLiteral("w")).toInt(), item.value(QStringLiteral("h")).toInt());
}

// One look at the window, as the probe answered it.
struct Screen
{
    QJsonArray items;
    QString location;
    QString focus;
    bool active = false;
    QRect window;
    // Frames the window had presented at this look (-1: not told).
    int frames = -1;

    // The shown items with this objectName or accessible name, in the window's order.
    QList<QJsonObject> all(const QString &name) const
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : items) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("name")).toString() == name
                || o.value(QStringLiteral("accessible")).toString() == name)
                out << o;
        }
        return out;
    }
    std::optional<QJsonObject> find(const QString &name) const
    {
        const QList<QJsonObject> found = all(name);
        return found.isEmpty() ? std::nullopt : std::optional<QJsonObject>(found.first());
    }
    // Whether an item of this name shows exactly this text.
    bool shows(const QString &name, const QString &text) const
    {
        for (const QJsonObject &o : all(name)) {
            if (o.value(QStringLiteral("text")).toString() == text)
                return true;
        }
        return false;
    }
    QString text(const QString &name) const
    {
        const std::optional<QJsonObject> o = find(name);
        return o ? o->value(QStringLiteral("text")).toString() : QString();
    }
    // The query value of the location, e.g. "open".
    QString query(const QString &key) const
    {
        return QUrlQuery(QUrl(location).query()).queryItemValue(key, QUrl::FullyDecoded);
    }
    // A named item drawn later than `item` (so above it) that covers its centre: a tooltip,
    // a popover or a sheet in front of the control.
    std::optional<QJsonObject> coverOf(const QJsonObject &item) const
    {
        const QPoint centre(item.value(QStringLiteral("cx")).toInt(), item.value(QStringLiteral("cy")).toInt());
        const QRect own = rectOf(item);
        bool after = false;
        for (const QJsonValue &v : items) {
            const QJsonObject o = v.toObject();
            if (o == item) {
                after = true;
                continue;
            }
            // Items inside the control (its label, its icon) are part of it.
            if (after && o.value(QStringLiteral("overlay")).toBool() && rectOf(o).contains(centre)
                && !own.contains(rectOf(o)))
                return o;
        }
        return std::nullopt;
    }
};

inline bool clickAt(int x, int y, int button = 1)
{
    return movePointer(QPoint(x, y)) && xdotool({QStringLiteral("click"), QString::number(button)});
}

inline bool typeText(const QString &text)
{
    return xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("12"), QStringLiteral("--"), text});
}

inline bool pressKeys(const QString &keys)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// A tooltip shows while the pointer rests on its control: the pointer goes to the window's
// top-left corner, where no control sits, so that the tip goes away.
inline bool movePointerAway(const Screen &s)
{
    return movePointer(QPoint(s.window.x() + 1, s.window.y() + 1));
}

// The probe's client: one socket to the program, and the waits and clicks built on its looks.
class ProbeDriver
{
public:
    // `output` gives what the program printed, for the message of a wait in vain.
    explicit ProbeDriver(std::function<QByteArray()> output = {}) : m_output(std::move(output)) {}

    // Connects to the probe's socket while `running` holds.
    bool connect(const QString &socketName, const std::function<bool()> &running, int timeoutMs = 20000)
    {
        m_socket.abort();
        m_unanswered = 0;
        return waitUntil(
                   [&] {
                       if (!running())
                           return true;
                       m_socket.connectToServer(socketName);
                       return m_socket.waitForConnected(200);
                   },
                   timeoutMs)
            && m_socket.state() == QLocalSocket::ConnectedState;
    }

    // The probe answers each question with one line, in the order asked. An answer that comes
    // after its question was given up on is read and dropped by the next question, so that no
    // question is ever answered with an earlier one's answer.
    std::optional<QJsonObject> ask(const char *question)
    {
        if (m_socket.state() != QLocalSocket::ConnectedState)
            return std::nullopt;
        m_socket.write(QByteArray(R"({"q":")") + question + "\"}\n");
        ++m_unanswered;
        for (;;) {
            while (!m_socket.canReadLine()) {
                if (!m_socket.waitForReadyRead(5000)) {
                    qWarning("the probe did not answer \"%s\" within 5 s", question);
                    return std::nullopt;
                }
            }
            const QByteArray line = m_socket.readLine();
            if (--m_unanswered == 0)
                return QJsonDocument::fromJson(line).object();
        }
    }

    Screen screen()
    {
        Screen s;
        if (const std::optional<QJsonObject> a = ask("items")) {
            s.items = a->value(QStringLiteral("items")).toArray();
            s.location = a->value(QStringLiteral("location")).toString();
            s.focus = a->value(QStringLiteral("focus")).toString();
            const QJsonObject window = a->value(QStringLiteral("window")).toObject();
            s.active = window.value(QStringLiteral("active")).toBool();
            s.frames = window.value(QStringLiteral("frames")).toInt(-1);
            s.window = QRect(window.value(QStringLiteral("x")).toInt(), window.value(QStringLiteral("y")).toInt(),
                             window.value(QStringLiteral("w")).toInt(), window.value(QStringLiteral("h")).toInt());
        }
        return s;
    }

    // The last look of a wait.
    const Screen &last() const { return m_screen; }

    QString describe() const
    {
        QStringList names;
        for (const QJsonValue &v : m_screen.items) {
            const QJsonObject o = v.toObject();
            const QString name = o.value(QStringLiteral("name")).toString();
            names << (name.isEmpty()
                          ? QLatin1Char('"') + o.value(QStringLiteral("accessible")).toString() + QLatin1Char('"')
                          : name);
        }
        return QStringLiteral("at %1, focus %2, shown: %3")
            .arg(m_screen.location, m_screen.focus, names.join(QLatin1Char(' ')));
    }

    // Waits until `ready` holds for what the window shows; the last look stays in last().
    bool waitScreen(const std::function<bool(const Screen &)> &ready, const char *what, int timeoutMs = 20000)
    {
        const bool ok = waitUntil(
            [&] {
                m_screen = screen();
                if (ready(m_screen))
                    return true;
                QTest::qWait(40);
                return false;
            },
            timeoutMs);
        if (!ok) {
            qWarning("waited in vain for %s; %s", what, qPrintable(describe()));
            if (m_output)
                qWarning("the program printed:\n%s", m_output().right(4000).constData());
        }
        return ok;
    }

    bool waitItem(const QString &name, int timeoutMs = 20000)
    {
        return waitScreen([&](const Screen &s) { return s.find(name).has_value(); }, qPrintable(name), timeoutMs);
    }

    // Waits until the item can take a click: shown, enabled (and actionable, where the control
    // says), standing still (the same place over a frame the window presented between two looks:
    // a page still being laid out or moving in moves its controls from frame to frame, and a slow
    // program may present no frame between two looks) and not covered by a tooltip, popover or
    // sheet drawn over its centre. The last look holds it.
    std::optional<QJsonObject> waitStill(const QString &name, int timeoutMs = 20000)
    {
        QRect lastRect;
        int rectSince = 0;
        QString covered;
        const bool ready = waitScreen(
            [&](const Screen &s) {
                const std::optional<QJsonObject> o = s.find(name);
                const bool clickable = o && o->value(QStringLiteral("enabled")).toBool()
                    && o->value(QStringLiteral("actionable")).toBool(true);
                const QRect now = clickable ? rectOf(*o) : QRect();
                const bool still = clickable && now == lastRect && (s.frames < 0 || s.frames > rectSince);
                if (now != lastRect)
                    rectSince = s.frames;
                lastRect = now;
                const std::optional<QJsonObject> cover = clickable ? s.coverOf(*o) : std::nullopt;
                covered = cover ? cover->value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                        + cover->value(QStringLiteral("text")).toString()
                                : QString();
                if (cover)
                    movePointerAway(s);
                return still && !cover;
            },
            qPrintable(QStringLiteral("clickable ") + name), timeoutMs);
        if (!ready && !covered.isEmpty())
            qWarning("%s stayed covered by %s", qPrintable(name), qPrintable(covered));
        return ready ? m_screen.find(name) : std::nullopt;
    }

    bool clickItem(const QJsonObject &item, int button = 1)
    {
        return clickAt(item.value(QStringLiteral("cx")).toInt(), item.value(QStringLiteral("cy")).toInt(), button);
    }

    // Waits for a clickable item and clicks its centre (button 3: a secondary click).
    bool click(const QString &name, int button = 1)
    {
        const std::optional<QJsonObject> item = waitStill(name);
        return item && clickItem(*item, button);
    }

    // Clicks a field, waits for its keyboard focus, types and waits to see the text in it.
    bool typeInto(const QString &name, const QString &text)
    {
        const std::optional<QJsonObject> found = waitStill(name);
        if (!found)
            return false;
        // A captioned field: the text input inside it, not its caption.
        const QRect area = rectOf(*found);
        QJsonObject target = *found;
        for (const QJsonValue &v : m_screen.items) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("name")).toString() == QLatin1String("fieldInput") && area.contains(rectOf(o)))
                target = o;
        }
        if (!clickItem(target))
            return false;
        const auto focusedIn = [&](const Screen &s) {
            for (const QJsonValue &v : s.items) {
                const QJsonObject o = v.toObject();
                if (o.value(QStringLiteral("focused")).toBool() && area.contains(rectOf(o)))
                    return true;
            }
            return false;
        };
        if (!waitScreen(focusedIn, qPrintable(QStringLiteral("keyboard focus in ") + name)))
            return false;
        return typeText(text)
            && waitScreen([&](const Screen &s) { return s.text(name) == text; },
                          qPrintable(name + QStringLiteral(" = ") + text));
    }

private:
    std::function<QByteArray()> m_output;
    QLocalSocket m_socket;
    // Questions written whose answers have not been read yet.
    int m_unanswered = 0;
    Screen m_screen;
};

} // namespace quenmar::testing
