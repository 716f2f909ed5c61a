#pragma once

// The viewport of a terminal: which lines of a TerminalModel's buffer a view shows.
//
// The model is the emulation (screen, scrollback, modes); the viewport is a window of the
// model's rows() lines that scrolls over its buffer (the scrollback followed by the screen);
// a view only paints what the viewport shows and turns its pixels into lines.
//
// Positions are in lines and may carry a fraction (a view scrolling by pixels): top line 0
// shows the first buffer line at the top, maxTopLine() shows the screen. The viewport is in
// one of two states:
//   following  - it shows the screen and keeps showing it as output arrives;
//   anchored   - it holds the absolute number of the line at its top (see Scrollback), so
//                the text in view stays in place while output arrives, the screen is resized
//                or the alternate screen comes and goes. An anchor whose line has left the
//                buffer (evicted from the scrollback, the scrollback cleared, or not on the
//                alternate screen) shows the first line of the buffer, until its line is
//                back or the viewport is moved.
// Moving to maxTopLine() (or beyond) follows again; moving anywhere else anchors. Nothing
// but a move changes the state: output, resizes and evictions never turn an anchored
// viewport into a following one, even when the anchor is clamped to the bottom.
//
// The viewport never changes the model and holds no pixels or fonts. It does not own the
// model; a model that is destroyed leaves the viewport without one (following). Use on the
// model's thread.

#include "core/terminal/terminal_model.h"

#include <QObject>
#include <QPointer>
#include <QtGlobal>

namespace quenmar::terminal {

class TerminalViewport final : public QObject
{
    Q_OBJECT
public:
    explicit TerminalViewport(TerminalModel *model = nullptr, QObject *parent = nullptr);
    ~TerminalViewport() override;

    TerminalModel *model() const { return m_model; }
    // Shows another model (or none), following its output.
    void setModel(TerminalModel *model);

    // Whether the viewport follows the output (shows the screen as lines arrive).
    bool following() const { return m_following; }
    // The buffer line at the top, with the fraction of it scrolled past; within
    // 0..maxTopLine(). 0 without a model.
    qreal topLine() const;
    // The top line that shows the screen: the buffer's lines less the screen's rows.
    int maxTopLine() const;
    // The buffer line shown (at least partly) at the top, and how much of it is scrolled past.
    int firstLine() const;
    qreal firstLineOffset() const;
    // The buffer line under a row of the viewport (a row may carry a fraction; rows outside
    // the viewport give lines outside it, possibly outside the buffer).
    int lineAt(qreal row) const;

    // Moves the top to a buffer line (clamped to 0..maxTopLine()); at maxTopLine() it follows.
    void setTopLine(qreal line);
    // Moves by a number of lines: negative towards older lines, positive towards the screen.
    void scrollBy(qreal lines);
    // Follows the output again.
    void scrollToBottom();

Q_SIGNALS:
    // The top line, maxTopLine() or following() changed, by a move, output, a resize or the
    // scrollback.
    void positionChanged();

private:
    struct Position
    {
        qreal top = 0;
        int maxTop = 0;
        bool following = true;
        friend bool operator==(const Position &, const Position &) = default;
    };
    Position position() const;
    // Emits positionChanged() when the position differs from the one last announced.
    void announce();

    QPointer<TerminalModel> m_model;
    QMetaObject::Connection m_connections[5];
    bool m_following = true;
    qint64 m_anchorLine = 0;
    qreal m_anchorFraction = 0;
    Position m_announced;
};

} // namespace quenmar::terminal
