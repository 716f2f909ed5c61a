#include "ui/panes/pane_view_state.h"

namespace quenmar::ui {

PaneViewState::PaneViewState(QObject *parent) : PaneViewState(Clock::system(), parent) {}

PaneViewState::PaneViewState(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

PaneViewState::~PaneViewState() = default;

void PaneViewState::setPane(termpane::TerminalPaneController *pane)
{
    if (pane == m_pane)
        return;
    m_pane = pane;
    Q_EMIT paneChanged();
}

qreal PaneViewState::padding() const
{
    if (!m_pane)
        return 0;
    return m_pane->config().kind == termpane::PaneConfig::Kind::Screen ? kScreenPadding : kPanePadding;
}

void PaneViewState::setDropHover(bool hover)
{
    if (hover == m_dropHover)
        return;
    m_dropHover = hover;
    Q_EMIT dropHoverChanged();
}

void PaneViewState::contentMoved(bool atBottom)
{
    if (atBottom && !m_scrollbarShown)
        return;
    m_scrollbarTimer = m_clock.singleShot(kScrollbarIdle, [this] {
        m_scrollbarShown = false;
        Q_EMIT scrollbarChanged();
    });
    if (!m_scrollbarShown) {
        m_scrollbarShown = true;
        Q_EMIT scrollbarChanged();
    }
}

void PaneViewState::dropped(const QList<QUrl> &urls)
{
    setDropHover(false);
    if (m_pane)
        m_pane->transfers()->dropUrls(urls);
}

} // namespace quenmar::ui
