#include "core/termpane/pane_wheel.h"

#include <cmath>

namespace quenmar::termpane {

using terminal::TerminalModel;

int wheelReports(double dy, double line)
{
    return std::clamp(int(std::lround(std::abs(dy) / line)), 1, kMaxReportsPerEvent);
}

double flingPosition(double velocity, double t)
{
    return velocity * (std::pow(kFlingDrag, t) - 1) / std::log(kFlingDrag);
}

double flingVelocity(double velocity, double t)
{
    return velocity * std::pow(kFlingDrag, t);
}

ScrollGlide::ScrollGlide(Clock &clock, std::function<void(double)> move) : m_clock(clock), m_move(std::move(move)) {}

void ScrollGlide::start(double velocity)
{
    stop();
    if (!std::isfinite(velocity) || std::abs(velocity) < kMinGlideVelocity)
        return;
    m_velocity = std::clamp(velocity, -kMaxFlingVelocity, kMaxFlingVelocity);
    m_last = 0;
    m_startMs = m_clock.nowMs();
    m_ticker = m_clock.repeating(kFrame, [this] { tick(); });
}

void ScrollGlide::stop()
{
    // Reset first: the handle may be the one whose callback is running.
    if (auto ticker = std::move(m_ticker))
        ticker->cancel();
}

void ScrollGlide::tick()
{
    const double t = double(m_clock.nowMs() - m_startMs) / 1000.0;
    const double x = flingPosition(m_velocity, t);
    const double delta = x - m_last;
    m_last = x;
    const bool done = std::abs(flingVelocity(m_velocity, t)) < kGlideStopVelocity;
    if (done)
        stop();
    if (delta != 0)
        m_move(delta);
}

WheelDrive::WheelDrive(Clock &clock, std::function<double()> line, std::function<void(bool)> step)
    : m_clock(clock), m_line(std::move(line)), m_step(std::move(step))
{
}

void WheelDrive::by(double dy)
{
    if (dy == 0)
        return;
    const double line = m_line();
    m_rest += dy;
    while (std::abs(m_rest) >= line) {
        const bool up = m_rest > 0;
        m_rest += up ? -line : line;
        m_step(up);
    }
}

void WheelDrive::startFling(double velocity)
{
    if (std::abs(velocity) < kMinFlingVelocity)
        return;
    m_velocity = std::clamp(velocity, -kMaxFlingVelocity, kMaxFlingVelocity);
    m_last = 0;
    m_startMs = m_clock.nowMs();
    if (!m_ticker)
        m_ticker = m_clock.repeating(kFrame, [this] { tick(); });
}

void WheelDrive::stopFling()
{
    // Reset first: the handle may be the one whose callback is running.
    if (auto ticker = std::move(m_ticker))
        ticker->cancel();
}

void WheelDrive::tick()
{
    const double t = double(m_clock.nowMs() - m_startMs) / 1000.0;
    const double x = flingPosition(m_velocity, t);
    const double delta = x - m_last;
    m_last = x;
    by(delta);
    if (std::abs(flingVelocity(m_velocity, t)) < 3 * m_line())
        stopFling();
}

PaneWheel::PaneWheel(TerminalModel *model, Clock &clock, QObject *parent)
    : QObject(parent), m_model(model), m_drive(
                                           clock, [this] { return line(); }, [this](bool up) { report(up); })
{
    if (model) {
        connect(model, &TerminalModel::mouseModeChanged, this, &PaneWheel::follow);
        connect(model, &TerminalModel::altScreenChanged, this, &PaneWheel::follow);
    }
    m_wants = model && model->mouseReportsWheel() && !model->altScreen();
}

void PaneWheel::follow()
{
    const bool wants = m_model && m_model->mouseReportsWheel() && !m_model->altScreen();
    if (wants == m_wants)
        return;
    if (!wants)
        m_drive.stopFling();
    m_wants = wants;
    Q_EMIT wantsChanged(wants);
}

void PaneWheel::report(bool up)
{
    if (m_model)
        m_model->mouseInput(up ? TerminalModel::MouseButton::WheelUp : TerminalModel::MouseButton::WheelDown,
                            TerminalModel::ButtonState::Down, m_column, m_row);
}

double PaneWheel::trackedVelocity() const
{
    if (m_samples.size() < 2)
        return 0;
    const auto &[t0, y0] = m_samples.front();
    const auto &[t1, y1] = m_samples.back();
    return t1 > t0 ? (y1 - y0) * 1000.0 / double(t1 - t0) : 0;
}

bool PaneWheel::wheel(const WheelInput &in)
{
    if (!m_wants || !m_model)
        return false;
    using Phase = WheelInput::Phase;
    // The finger's movement in pixels, positive downwards (it scrolls back): a trackpad's pixel
    // delta as given, a wheel's angle as three lines a notch. Both already follow the
    // system's scrolling direction (inverted() is not undone), as the scrollback does.
    const bool hasPixels = !in.pixelDelta.isNull();
    const double finger = hasPixels ? in.pixelDelta.y() : in.angleDelta.y() * kLinesPerNotch * line() / kNotch;
    switch (in.phase) {
    case Phase::Begin:
        m_drive.stopFling();
        m_drive.resetRest();
        m_column = in.column;
        m_row = in.row;
        m_tracking = true;
        m_offset = 0;
        m_samples.assign({{in.timeMs, 0.0}});
        m_drive.by(finger);
        return true;
    case Phase::Update:
        if (!m_tracking) {
            // An update without its begin (the begin went elsewhere): a pan of its own.
            m_drive.stopFling();
            m_tracking = true;
            m_offset = 0;
            m_samples.assign({{in.timeMs, 0.0}});
        }
        m_column = in.column;
        m_row = in.row;
        m_offset += finger;
        m_samples.emplace_back(in.timeMs, m_offset);
        while (m_samples.size() > 2 && in.timeMs - m_samples.front().first > 100)
            m_samples.pop_front();
        m_drive.by(finger);
        return true;
    case Phase::End:
        if (m_tracking) {
            m_tracking = false;
            m_drive.by(finger);
            m_drive.startFling(trackedVelocity());
        }
        return true;
    case Phase::Momentum:
        // The system's own momentum: ignored while our fling runs, movement otherwise.
        if (!m_drive.flinging())
            m_drive.by(finger);
        return true;
    case Phase::None:
        break;
    }
    m_drive.stopFling();
    m_column = in.column;
    m_row = in.row;
    const int angle = in.angleDelta.y();
    if (hasPixels || angle % kNotch != 0) {
        // Smooth-scrolling devices without phases (X11 touchpads, high-resolution wheels):
        // accumulated like a pan, so small deltas add up instead of each sending a report.
        m_drive.by(finger);
        return true;
    }
    if (angle == 0)
        return true;
    const double dy = -finger; // positive: forward (wheel down)
    const int n = wheelReports(dy, line());
    for (int i = 0; i < n; ++i)
        report(dy < 0);
    return true;
}

} // namespace quenmar::termpane
