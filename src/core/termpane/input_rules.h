#pragma once

// The input pieces of the terminal screen: the one-shot Ctrl latch, the special keys with their
// bytes, the press-and-repeat rule of a key cap, the word boundaries of the terminal's word
// selection, web addresses inside a selection, and which dropped files become uploads.

#include "core/async/clock.h"
#include "core/media/upload_items.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace quenmar::termpane {

// A one-shot Ctrl: armed by its cap, taken (and disarmed) by the next key.
class CtrlLatch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool armed READ armed NOTIFY changed)
public:
    using QObject::QObject;
    bool armed() const { return m_armed; }
    Q_INVOKABLE void toggle();
    // The value, and disarmed afterwards.
    bool take();

Q_SIGNALS:
    void changed();

private:
    bool m_armed = false;
};

// One key of the special-keys bar. `ctrlBytes` is sent instead of `bytes` while the latch is
// armed (empty: `bytes`). The Ctrl and keyboard caps have no bytes.
struct SpecialKey
{
    QString id;
    QString semantics;
    QString label; // empty for icon caps
    QByteArray bytes;
    QByteArray ctrlBytes;
    bool repeats = false;
    bool strong = false;
    int row = 0;
};

// Both rows, left to right. The arrows send fixed sequences whatever cursor-key mode the
// program set.
const QList<SpecialKey> &specialKeys();
const SpecialKey *specialKey(const QString &id);
// The bytes a key sends: its Ctrl variant when `ctrl`, else its bytes.
QByteArray specialKeyBytes(const SpecialKey &key, bool ctrl);

// A cap being held: a repeating cap fires at once, again after 380 ms and then every 70 ms
// until released; any other cap fires when released. Cancelling (the finger slid away) stops
// and fires nothing.
class CapPress final
{
public:
    static constexpr std::chrono::milliseconds kRepeatDelay{380};
    static constexpr std::chrono::milliseconds kRepeatInterval{70};

    CapPress(Clock &clock, bool repeats, std::function<void()> fire);
    void press();
    void release();
    void cancel();
    bool pressed() const { return m_pressed; }

private:
    Clock &m_clock;
    bool m_repeats;
    std::function<void()> m_fire;
    bool m_pressed = false;
    TimerHandle m_timer;
};

// Where the terminal's word selection stops: an empty cell (code point 0, not in the text),
// space, tab, quotes, backtick, brackets of every kind, comma, semicolon, the box-drawing
// verticals and "|". Full stops, colons, hyphens and slashes are no separators, so a path, an
// address or an option with its value is one word.
QString qzWordSeparators();

// The web address a selected text is, or nothing: the trimmed text must be exactly one
// address ("http://" or "https://" and no white space, "<", ">", quotes, backtick, ")", "]",
// "}" or U+2502), parse strictly, name a host and carry no user name or password.
std::optional<QUrl> selectionLink(const QString &text);
// The address on a line that covers the columns [from, to], with trailing ".,:;!?" dropped.
std::optional<std::pair<int, int>> urlSpanAt(const QString &line, int from, int to);

// The uploads for files dropped from the desktop: each local file in order; a folder is left
// out with "<name> is a folder" through `onMessage`; anything that is not a local file is
// ignored.
QList<media::UploadItem> droppedItems(const QList<QUrl> &urls, const std::function<void(QString)> &onMessage);

} // namespace quenmar::termpane
