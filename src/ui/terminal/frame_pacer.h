#pragma once

#include <atomic>
#include <utility>

namespace quenmar::ui {

// Paces a view's redraw requests to the frames the scene graph renders. Once the scene graph
// has taken the view's state for a frame (synced), further requests are held until that frame
// is on screen (presented); then the held requests go out as one. So a view whose model
// changes hundreds of times a frame asks for one redraw per frame, and it does not ask while
// the render thread is still busy with its previous frame: with a threaded render loop such a
// request makes the UI thread wait in the next synchronisation until the render thread is
// done, time in which no output is parsed and no key is handled.
//
// An isolated change (the first during a frame that follows a frame without changes, such as
// a typed key's echo) goes out at once: one short wait costs less than the frame a hold adds
// to what the user sees. Holding starts when changes keep coming frame after frame.
//
// Threading: synced() runs on the render thread while the UI thread waits for the
// synchronisation to end; everything else runs on the UI thread.
class FramePacer final
{
public:
    // A redraw is wanted: true when it should be asked for now, false when it is held for
    // the end of the frame being rendered.
    bool request()
    {
        if (!m_inFlight.load(std::memory_order_acquire))
            return true;
        const bool first = !m_changedInFlight;
        m_changedInFlight = true;
        if (first && !m_busy)
            return true;
        m_held = true;
        return false;
    }
    // The scene graph took the view's state for a frame.
    void synced()
    {
        m_changedInFlight = false;
        m_inFlight.store(true, std::memory_order_release);
    }
    // That frame is on screen, or it will not come (the window went away, or nothing was
    // presented for too long): true when a held request should be asked for now.
    bool presented()
    {
        if (m_inFlight.load(std::memory_order_acquire))
            m_busy = m_changedInFlight;
        m_changedInFlight = false;
        m_inFlight.store(false, std::memory_order_release);
        return std::exchange(m_held, false);
    }
    bool inFlight() const { return m_inFlight.load(std::memory_order_acquire); }
    bool holding() const { return m_held; }

private:
    std::atomic<bool> m_inFlight{false};
    bool m_held = false;
    // The view changed while the frame in flight was being rendered.
    bool m_changedInFlight = false;
    // The last frame shown had changes while it was rendered: changes keep coming.
    bool m_busy = false;
};

} // namespace quenmar::ui
