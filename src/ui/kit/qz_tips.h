#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QQmlEngine;
class QJSEngine;
class QQuickItem;
class QQuickWindow;

namespace quenmar::ui {

// Which control's tooltip shows: one at a time, never two.
//
// The pointer can be in several controls at once (a segment inside a segmented picker, both
// with a tip): the innermost one counts, that is the deepest, and of equally deep ones the
// last entered. Its tip shows once the pointer has rested there for the delay. It goes when
// the pointer leaves the control or comes to another one, and on any press, key or wheel turn;
// after those no tip shows until the pointer comes to a control again. A control that moves
// or changes size while its tip shows loses the tip the same way; one that moves during the
// wait starts the wait again, so a tip shows only beside a control that stands still.
class QzTipRule : public QObject
{
    Q_OBJECT

public:
    explicit QzTipRule(QObject *parent = nullptr);

    // The control whose tip shows, or nullptr.
    QObject *shown() const { return m_shown.data(); }
    // The control whose tip shows when the wait ends, or nullptr.
    QObject *waiting() const;
    const QTimer &timer() const { return m_wait; }
    void setDelay(int ms) { m_wait.setInterval(ms); }

    // The pointer came into a control, `depth` levels below the top of its window.
    void enter(QObject *control, int depth);
    // The pointer left the control, or the control was hidden or went away.
    void leave(QObject *control);
    // A press, a key or a wheel turn.
    void interrupt();
    // The control moved or changed size.
    void moved(QObject *control);
    // The wait is over (what the timer does).
    void wake();

Q_SIGNALS:
    // The shown or the waiting control changed.
    void changed();

private:
    struct Inside
    {
        QPointer<QObject> control;
        int depth = 0;
        quint64 order = 0;
    };
    // The control the pointer is innermost in, or nullptr.
    QObject *innermost() const;
    void setShown(QObject *control);
    // Starts or stops the wait for the innermost control after the controls changed.
    void follow();

    std::vector<Inside> m_inside;
    quint64 m_entries = 0;
    QPointer<QObject> m_shown;
    // After a press or key: no tip until the pointer comes to a control again.
    bool m_quiet = false;
    QTimer m_wait;
};

// The window side of the tooltips: the kit's QzTooltip tells it when the pointer is over its
// control; it tells every tooltip which one shows. Presses, keys and wheel turns in any window
// put the tip away, and the control of the waiting or shown tip is watched frame by frame for
// moving or hiding. One instance serves the process (there is one pointer).
class QzTips : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The tooltip (a QzTooltip) that shows, or nullptr.
    Q_PROPERTY(QObject *shown READ shown NOTIFY shownChanged)

public:
    explicit QzTips(QObject *parent = nullptr);
    ~QzTips() override;
    static QzTips *instance();
    static QzTips *create(QQmlEngine *, QJSEngine *);

    QObject *shown() const { return m_rule.shown(); }
    const QzTipRule &rule() const { return m_rule; }

    // The pointer is over the control of `tip` (its parent item) or no longer.
    Q_INVOKABLE void hover(QQuickItem *tip, bool inside);

    // Where a tip of `size` goes for a control at `control` (both in the window's coordinates)
    // in a window of `window`: centred below the control, 6 apart, kept 4 inside the window's
    // sides; above the control where the window has no room below. Its top-left corner.
    Q_INVOKABLE static QPointF place(const QRectF &control, const QSizeF &size, const QSizeF &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void shownChanged();

private:
    // Follows the waiting or shown tip's control: its window's frames, its place.
    void watch();
    // Called each frame while a tip waits or shows.
    void check();

    QzTipRule m_rule;
    QPointer<QObject> m_shown;
    QPointer<QQuickItem> m_watched;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frames;
    QRectF m_rect;
};

} // namespace quenmar::ui
