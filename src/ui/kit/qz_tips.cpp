#include "ui/kit/qz_tips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace quenmar::ui {

QzTipRule::QzTipRule(QObject *parent) : QObject(parent)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &QzTipRule::wake);
}

QObject *QzTipRule::waiting() const
{
    return m_wait.isActive() ? innermost() : nullptr;
}

QObject *QzTipRule::innermost() const
{
    const Inside *best = nullptr;
    for (const Inside &in : m_inside) {
        if (!in.control)
            continue;
        if (!best || in.depth > best->depth || (in.depth == best->depth && in.order > best->order))
            best = &in;
    }
    return best ? best->control.data() : nullptr;
}

void QzTipRule::enter(QObject *control, int depth)
{
    if (!control)
        return;
    QObject *before = innermost();
    const auto known =
        std::find_if(m_inside.begin(), m_inside.end(), [&](const Inside &in) { return in.control == control; });
    if (known == m_inside.end())
        m_inside.push_back({control, depth, ++m_entries});
    const bool wasQuiet = m_quiet;
    m_quiet = false;
    if (innermost() != before || wasQuiet)
        follow();
}

void QzTipRule::leave(QObject *control)
{
    QObject *before = innermost();
    std::erase_if(m_inside, [&](const Inside &in) { return !in.control || in.control == control; });
    if (control && m_shown == control)
        setShown(nullptr);
    if (innermost() != before)
        follow();
}

void QzTipRule::follow()
{
    QObject *now = innermost();
    if (m_shown != now)
        setShown(nullptr);
    if (now && !m_quiet && m_shown != now)
        m_wait.start();
    else
        m_wait.stop();
    Q_EMIT changed();
}

void QzTipRule::interrupt()
{
    m_quiet = true;
    const bool waited = m_wait.isActive();
    m_wait.stop();
    if (m_shown)
        setShown(nullptr);
    else if (waited)
        Q_EMIT changed();
}

void QzTipRule::moved(QObject *control)
{
    if (!control)
        return;
    if (control == m_shown) {
        interrupt();
    } else if (m_wait.isActive() && control == innermost()) {
        m_wait.start();
        Q_EMIT changed();
    }
}

void QzTipRule::wake()
{
    m_wait.stop();
    QObject *now = innermost();
    if (now && !m_quiet)
        setShown(now);
    else
        Q_EMIT changed();
}

void QzTipRule::setShown(QObject *control)
{
    if (m_shown == control)
        return;
    m_shown = control;
    Q_EMIT changed();
}

QzTips::QzTips(QObject *parent) : QObject(parent)
{
    // A tip waits as long as a press takes to become a long press on this platform.
    m_rule.setDelay(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_rule, &QzTipRule::changed, this, [this] {
        watch();
        if (m_shown != m_rule.shown()) {
            m_shown = m_rule.shown();
            Q_EMIT shownChanged();
        }
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QzTips::~QzTips()
{
    disconnect(m_frames);
}

QzTips *QzTips::instance()
{
    static QzTips *tips = new QzTips;
    return tips;
}

QzTips *QzTips::create(QQmlEngine *, QJSEngine *)
{
    QzTips *tips = instance();
    QQmlEngine::setObjectOwnership(tips, QQmlEngine::CppOwnership);
    return tips;
}

void QzTips::hover(QQuickItem *tip, bool inside)
{
    if (!tip)
        return;
    if (!inside) {
        m_rule.leave(tip);
        return;
    }
    int depth = 0;
    for (const QQuickItem *p = tip->parentItem(); p; p = p->parentItem())
        ++depth;
    m_rule.setDelay(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    m_rule.enter(tip, depth);
}

QPointF QzTips::place(const QRectF &control, const QSizeF &size, const QSizeF &window)
{
    constexpr double kGap = 6;
    constexpr double kInset = 4;
    const double left =
        std::max(kInset, std::min(control.center().x() - size.width() / 2, window.width() - kInset - size.width()));
    const double below = control.bottom() + kGap;
    const double above = control.top() - kGap - size.height();
    const bool roomBelow = below + size.height() <= window.height() - kInset;
    return {left, roomBelow || above < kInset ? below : above};
}

bool QzTips::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // The window's own copy of the event (the items it is delivered to get theirs after).
        if (watched && watched->isWindowType() && (m_rule.shown() || m_rule.waiting()))
            m_rule.interrupt();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Shown and not faded out entirely, by itself or a parent.
bool showing(const QQuickItem *item)
{
    if (!item->isVisible() || !item->window())
        return false;
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->opacity() <= 0.0)
            return false;
    }
    return true;
}

} // namespace

void QzTips::watch()
{
    QObject *target = m_rule.shown() ? m_rule.shown() : m_rule.waiting();
    auto *tip = qobject_cast<QQuickItem *>(target);
    QQuickItem *control = tip ? tip->parentItem() : nullptr;
    QQuickWindow *window = control ? control->window() : nullptr;
    if (control != m_watched.data()) {
        m_watched = control;
        if (control)
            m_rect = sceneRect(control);
    }
    if (window != m_window.data()) {
        disconnect(m_frames);
        m_window = window;
        if (window)
            m_frames = connect(window, &QQuickWindow::afterAnimating, this, &QzTips::check);
    }
}

void QzTips::check()
{
    QObject *target = m_rule.shown() ? m_rule.shown() : m_rule.waiting();
    auto *tip = qobject_cast<QQuickItem *>(target);
    QQuickItem *control = m_watched.data();
    if (!tip || !control || tip->parentItem() != control)
        return;
    if (!showing(tip)) {
        m_rule.leave(tip);
        return;
    }
    const QRectF now = sceneRect(control);
    const auto apart = [](double a, double b) { return std::abs(a - b) >= 0.5; };
    if (apart(now.x(), m_rect.x()) || apart(now.y(), m_rect.y()) || apart(now.width(), m_rect.width())
        || apart(now.height(), m_rect.height())) {
        m_rect = now;
        m_rule.moved(tip);
    }
}

} // namespace quenmar::ui
