#include "core/termpane/pane_sizing.h"

#include <algorithm>
#include <utility>

namespace quenmar::termpane {

using terminal::TerminalModel;

PaneSizing::PaneSizing(TerminalModel *model, QString sessionId, std::chrono::milliseconds noticeDelay, Clock &clock,
                       QObject *parent)
    : QObject(parent), m_model(model), m_sessionId(std::move(sessionId)), m_noticeDelay(noticeDelay), m_clock(clock)
{
    connect(m_model, &TerminalModel::resized, this, &PaneSizing::onModelResized);
}

PaneSizing::~PaneSizing()
{
    m_resizeTimer.reset();
    m_noticeTimer.reset();
    m_laterTimer.reset();
}

bool PaneSizing::foreign() const
{
    return m_pty && !m_pty->mine && m_local && (m_pty->cols != m_local->width() || m_pty->rows != m_local->height());
}

void PaneSizing::setLink(PaneLinkPtr link)
{
    m_link = std::move(link);
    m_pty.reset();
    // Without a PTY size nothing is foreign: a notice of the previous engine's size goes.
    markForeign();
}

void PaneSizing::later(std::function<void()> task)
{
    m_later.push_back(std::move(task));
    if (!m_laterTimer) {
        m_laterTimer = m_clock.singleShot(std::chrono::milliseconds(0), [this] {
            const TimerHandle done = std::move(m_laterTimer);
            auto tasks = std::exchange(m_later, {});
            for (auto &t : tasks)
                t();
        });
    }
}

void PaneSizing::onModelResized(int cols, int rows)
{
    if (m_applying)
        return;
    const bool wasForeign = foreign();
    m_local = QSize(cols, rows);
    // The view keeps the PTY's size while it is foreign: the model goes back to it once the
    // resize that made it (and any other in this turn) is done.
    if (foreign()) {
        later([this] {
            applyPty();
            markForeign();
        });
    } else if (wasForeign) {
        later([this] { markForeign(); });
    }
    if (m_blocked)
        return;
    m_resizeTimer = m_clock.singleShot(kResizeQuiet, [this, cols, rows] {
        if (!m_blocked && m_link)
            m_link->resize(m_sessionId, cols, rows);
    });
}

void PaneSizing::viewSized(int columns, int rows)
{
    columns = std::clamp(columns, TerminalModel::kMinColumns, TerminalModel::kMaxColumns);
    rows = std::clamp(rows, TerminalModel::kMinRows, TerminalModel::kMaxRows);
    if (m_model->columns() != columns || m_model->rows() != rows) {
        m_model->resize(columns, rows); // through onModelResized
        return;
    }
    if (m_local == QSize(columns, rows))
        return;
    const bool wasForeign = foreign();
    m_local = QSize(columns, rows);
    if (foreign() != wasForeign)
        markForeign();
}

void PaneSizing::ptyReported(const PtySize &size)
{
    if (m_blocked)
        return;
    m_pty = size;
    if (foreign())
        applyPty();
    else if (m_local && (m_model->columns() != m_local->width() || m_model->rows() != m_local->height()))
        m_model->resize(m_local->width(), m_local->height());
    markForeign();
}

void PaneSizing::applyPty()
{
    if (!foreign() || (m_model->columns() == m_pty->cols && m_model->rows() == m_pty->rows))
        return;
    m_applying = true;
    m_model->resize(m_pty->cols, m_pty->rows);
    m_applying = false;
}

void PaneSizing::markForeign()
{
    if (foreign() && !m_blocked) {
        if (m_noticeDelay.count() <= 0) {
            m_noticeShown = true;
        } else if (!m_noticeShown && !m_noticeTimer) {
            m_noticeTimer = m_clock.singleShot(m_noticeDelay, [this] {
                const TimerHandle done = std::move(m_noticeTimer);
                if (foreign() && !m_blocked) {
                    m_noticeShown = true;
                    Q_EMIT changed();
                }
            });
        }
    } else {
        m_noticeTimer.reset();
        m_noticeShown = false;
    }
    Q_EMIT changed();
}

void PaneSizing::claim()
{
    if (!m_local || !foreign() || m_blocked || !m_link)
        return;
    m_link->focus(m_sessionId, m_local->width(), m_local->height());
}

void PaneSizing::cancelResize()
{
    m_resizeTimer.reset();
}

void PaneSizing::block()
{
    if (m_blocked)
        return;
    m_blocked = true;
    m_resizeTimer.reset();
    m_noticeTimer.reset();
    m_noticeShown = false;
    Q_EMIT changed();
}

} // namespace quenmar::termpane
