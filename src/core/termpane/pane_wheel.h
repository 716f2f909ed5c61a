#pragma once

// Where wheel and trackpad movement over a terminal goes, and the shared machinery that turns
// a finger's movement into whole wheel steps with a decelerating fling.
//
// WheelDrive: an accumulator of pixels and a friction fling (drag 0.135) ticking once per
// frame on an injected clock. It never sends part of a line: whole lines become steps and the
// rest waits for the next movement. Used by the pane wheel (mouse and trackpad) and by the
// touch wheel-drag of the terminal screen.
//
// PaneWheel: asked first by the terminal view for every wheel event. It takes the event only
// while the program on the main screen turned on mouse reporting (wants): then the movement
// becomes wheel reports at the cell under the pointer, and the scrollback stays still. In every
// other case it answers false and the view scrolls (or, on the alternate screen, does its own
// handling).
//
// Threading: the UI thread. Lifetime: the wheel holds a guarded pointer to its model; its
// fling timer ends with it.

#include "core/async/clock.h"
#include "core/terminal/terminal_model.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>

#include <deque>
#include <functional>

namespace quenmar::termpane {

// A fling slower than this (pixels per second) does not start; a faster one is clamped.
inline constexpr double kMinFlingVelocity = 350;
inline constexpr double kMaxFlingVelocity = 6000;
inline constexpr double kFlingDrag = 0.135;
inline constexpr std::chrono::milliseconds kFrame{16};
// One notch of a mouse wheel (angle delta 120) is three lines.
inline constexpr int kNotch = 120;
inline constexpr int kLinesPerNotch = 3;
// The line height before the view is laid out.
inline constexpr double kDefaultLine = 16;
// The most reports one wheel event sends.
inline constexpr int kMaxReportsPerEvent = 20;

// How many wheel reports one wheel event of `dy` pixels sends at a line height: the nearest
// whole number of lines (halves away from zero), at least 1 and at most kMaxReportsPerEvent.
int wheelReports(double dy, double line);

// The position of a friction fling at t seconds, and its speed.
double flingPosition(double velocity, double t);
double flingVelocity(double velocity, double t);

// A scrollback glide slower than this (pixels per second) does not start: the finger was
// lifted at rest.
inline constexpr double kMinGlideVelocity = 50;
// A glide ends once it is slower than this (pixels per second).
inline constexpr double kGlideStopVelocity = 20;

// The momentum of a touch drag over the scrollback after the finger lifts: the friction of a
// fling (clamped to kMaxFlingVelocity), handed on once per frame as the pixels moved since the
// last frame (positive: the way a finger moving down goes).
class ScrollGlide final
{
public:
    ScrollGlide(Clock &clock, std::function<void(double dy)> move);
    ~ScrollGlide() { stop(); }
    ScrollGlide(const ScrollGlide &) = delete;
    ScrollGlide &operator=(const ScrollGlide &) = delete;

    void start(double velocity);
    void stop();
    bool running() const { return m_ticker != nullptr; }

private:
    void tick();

    Clock &m_clock;
    std::function<void(double)> m_move;
    double m_velocity = 0;
    double m_last = 0;
    int64_t m_startMs = 0;
    TimerHandle m_ticker;
};

class WheelDrive final
{
public:
    // `line` answers the height of one step in pixels; `step` sends one step (up: true for a
    // finger moving down, which scrolls back).
    WheelDrive(Clock &clock, std::function<double()> line, std::function<void(bool up)> step);

    // A finger's vertical movement in pixels (positive: downwards).
    void by(double dy);
    // Starts a fling at `velocity` px/s (positive: downwards) when it is fast enough.
    void startFling(double velocity);
    void stopFling();
    bool flinging() const { return m_ticker != nullptr; }
    void resetRest() { m_rest = 0; }
    double rest() const { return m_rest; }
    // The velocity the running fling started with (clamped); 0 without one.
    double flingStart() const { return m_ticker ? m_velocity : 0; }

private:
    void tick();

    Clock &m_clock;
    std::function<double()> m_line;
    std::function<void(bool)> m_step;
    double m_rest = 0;
    double m_velocity = 0;
    double m_last = 0;
    int64_t m_startMs = 0;
    TimerHandle m_ticker;
};

// A wheel or trackpad event as the view saw it, in Qt's terms.
struct WheelInput
{
    enum class Phase { None, Begin, Update, End, Momentum };
    QPoint angleDelta;  // eighths of a degree; +120 is one notch away from the user
    QPointF pixelDelta; // trackpads: pixels the content should move (positive: down)
    Phase phase = Phase::None;
    bool inverted = false;
    int64_t timeMs = 0; // the event's time stamp
    int column = 0;     // the cell under the pointer
    int row = 0;        // its screen row, already clamped to the screen
};

class PaneWheel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool wants READ wants NOTIFY wantsChanged)
public:
    PaneWheel(terminal::TerminalModel *model, Clock &clock, QObject *parent = nullptr);

    // The program on the main screen takes wheel reports.
    bool wants() const { return m_wants; }
    // The view's cell height; 0 or less before it is laid out.
    void setLineHeight(double height) { m_lineHeight = height; }
    double line() const { return m_lineHeight > 0 ? m_lineHeight : kDefaultLine; }

    // Answers whether the event was taken (reports sent or accumulated).
    bool wheel(const WheelInput &input);
    // A pointer press: a running fling stops.
    void press() { m_drive.stopFling(); }
    bool flinging() const { return m_drive.flinging(); }
    const WheelDrive &drive() const { return m_drive; }

Q_SIGNALS:
    // wants changed; when it turns true the view goes to the bottom first, so the program's
    // screen is what the reports act on.
    void wantsChanged(bool wants);

private:
    void follow();
    void report(bool up);
    double trackedVelocity() const;

    QPointer<terminal::TerminalModel> m_model;
    WheelDrive m_drive;
    bool m_wants = false;
    double m_lineHeight = 0;
    int m_column = 0;
    int m_row = 0;
    // Trackpad velocity tracking: (time, offset so far) of the current pan.
    bool m_tracking = false;
    double m_offset = 0;
    std::deque<std::pair<int64_t, double>> m_samples;
};

} // namespace quenmar::termpane
