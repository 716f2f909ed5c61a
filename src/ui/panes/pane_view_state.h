#pragma once

// What one terminal view shows about its pane that is the view's alone: the side padding it
// draws the terminal at (8 px on the desktop pane, 10 px on the terminal screen), whether its
// scrollbar shows (from a scroll until the view has rested for kScrollbarIdle), and whether
// files are being dragged over it. Each view owns one; two views of the same pane keep their
// own, and a view bound anew starts from rest.
//
// UI thread only. Timers come from the clock it was made with (the system clock when QML makes
// it).

#include "core/async/clock.h"
#include "core/termpane/terminal_pane_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace quenmar::ui {

class PaneViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The pane the view shows; it can go before the view does.
    Q_PROPERTY(quenmar::termpane::TerminalPaneController *pane READ pane WRITE setPane NOTIFY paneChanged)
    Q_PROPERTY(qreal padding READ padding NOTIFY paneChanged)
    Q_PROPERTY(bool scrollbarShown READ scrollbarShown NOTIFY scrollbarChanged)
    Q_PROPERTY(bool dropHover READ dropHover WRITE setDropHover NOTIFY dropHoverChanged)

public:
    // The scrollbar hides once the view has not scrolled for this long.
    static constexpr std::chrono::milliseconds kScrollbarIdle{600};
    static constexpr qreal kPanePadding = 8;
    static constexpr qreal kScreenPadding = 10;

    explicit PaneViewState(QObject *parent = nullptr);
    explicit PaneViewState(Clock &clock, QObject *parent = nullptr);
    ~PaneViewState() override;

    termpane::TerminalPaneController *pane() const { return m_pane; }
    void setPane(termpane::TerminalPaneController *pane);
    // None without a pane.
    qreal padding() const;
    bool scrollbarShown() const { return m_scrollbarShown; }
    bool dropHover() const { return m_dropHover; }
    void setDropHover(bool hover);

    // The view's content moved. Away from the newest output (or while the scrollbar shows) the
    // scrollbar shows and its rest starts again; a move at the bottom from rest shows nothing.
    Q_INVOKABLE void contentMoved(bool atBottom);
    // Files dropped on the view: the hover ends and the pane uploads them.
    Q_INVOKABLE void dropped(const QList<QUrl> &urls);

Q_SIGNALS:
    void paneChanged();
    void scrollbarChanged();
    void dropHoverChanged();

private:
    Clock &m_clock;
    QPointer<termpane::TerminalPaneController> m_pane;
    bool m_scrollbarShown = false;
    TimerHandle m_scrollbarTimer;
    bool m_dropHover = false;
};

} // namespace quenmar::ui
