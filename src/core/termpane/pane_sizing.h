#pragma once

// The PTY size of one pane, settled with the other screens of its session. The view lays the
// terminal out at some size (the local size); the daemon reports the PTY's size and whether it
// came from this client. While the PTY holds another screen's size that differs from ours
// (foreign), the model takes the PTY's size (the view scales it down) and the foreign-size
// notice shows: at once, or after the configured delay when the mismatch lasts that long. A
// claim makes the local size the PTY's size again.
//
// Local sizes go out to the engine 90 ms after the last change (a burst of resizes sends the
// last once); a model resize to the size it already has sends nothing. Once blocked (the
// machine's key changed) nothing is sent, the notice hides and later reports change nothing.
//
// Threading: the UI thread. Timers come from the injected clock. Owned by its pane's
// TerminalPaneController, which hands it the wired link and the PTY size reports.

#include "core/async/clock.h"
#include "core/session/session_model.h"
#include "core/terminal/terminal_model.h"
#include "core/termpane/pane_link.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quenmar::termpane {

class PaneSizing final : public QObject
{
    Q_OBJECT
    // The PTY's last size comes from another screen and differs from ours.
    Q_PROPERTY(bool foreign READ foreign NOTIFY changed)
    Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY changed)
    Q_PROPERTY(int ptyColumns READ ptyColumns NOTIFY changed)
    Q_PROPERTY(int ptyRows READ ptyRows NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kResizeQuiet{90};

    // `noticeDelay`: how long a mismatch lasts before the notice shows (zero: at once).
    PaneSizing(terminal::TerminalModel *model, QString sessionId, std::chrono::milliseconds noticeDelay, Clock &clock,
               QObject *parent = nullptr);
    ~PaneSizing() override;

    bool foreign() const;
    bool noticeShown() const { return m_noticeShown; }
    int ptyColumns() const { return m_pty ? m_pty->cols : 0; }
    int ptyRows() const { return m_pty ? m_pty->rows : 0; }
    std::optional<PtySize> pty() const { return m_pty; }
    std::optional<QSize> localSize() const { return m_local; }
    // A local size waits to go out.
    bool resizePending() const { return m_resizeTimer && m_resizeTimer->isActive(); }

    // The view laid out at this many columns and rows (only while the size is not foreign:
    // then the view keeps the PTY's size). The model takes that size; asking for the size the
    // model already has sends nothing but still makes it the local size.
    Q_INVOKABLE void viewSized(int columns, int rows);
    // Makes this screen's size the PTY's size (a press on the scaled terminal, a click on the
    // foreign-size strip); nothing unless the size is foreign.
    Q_INVOKABLE void claim();

    // The engine sizes go to; a new one forgets the PTY size the previous one reported (and
    // with it the notice of that size).
    void setLink(PaneLinkPtr link);
    // The daemon reported the PTY's size.
    void ptyReported(const PtySize &size);
    // The local size that waits to go out does not (the screen detached).
    void cancelResize();
    // For good: nothing goes out, the notice hides.
    void block();
    bool blocked() const { return m_blocked; }

Q_SIGNALS:
    void changed();

private:
    void onModelResized(int cols, int rows);
    void applyPty();
    void markForeign();
    void later(std::function<void()> task);

    terminal::TerminalModel *m_model;
    QString m_sessionId;
    std::chrono::milliseconds m_noticeDelay;
    Clock &m_clock;
    PaneLinkPtr m_link;
    bool m_blocked = false;

    std::optional<PtySize> m_pty;
    std::optional<QSize> m_local;
    bool m_applying = false;
    bool m_noticeShown = false;
    TimerHandle m_resizeTimer;
    TimerHandle m_noticeTimer;
    std::vector<std::function<void()>> m_later;
    TimerHandle m_laterTimer;
};

} // namespace quenmar::termpane
