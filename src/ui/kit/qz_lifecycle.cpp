#include "ui/kit/qz_lifecycle.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QWindow>

namespace quenmar::ui {

namespace {
QPointer<AppLifecycle> &installedLifecycle()
{
    static QPointer<AppLifecycle> lifecycle;
    return lifecycle;
}
QPointer<LifecycleSignals> &installedSignals()
{
    static QPointer<LifecycleSignals> signals_;
    return signals_;
}
} // namespace

void QzLifecycle::install(AppLifecycle *lifecycle, LifecycleSignals *lifecycleSignals)
{
    installedLifecycle() = lifecycle;
    installedSignals() = lifecycleSignals;
}

QzLifecycle::QzLifecycle(QQuickItem *parent)
    : QQuickItem(parent), m_lifecycle(installedLifecycle()), m_signals(installedSignals())
{
    if (m_lifecycle) {
        connect(m_lifecycle, &AppLifecycle::foregroundChanged, this, &QzLifecycle::foregroundChanged);
        connect(m_lifecycle, &AppLifecycle::resumeTickChanged, this, &QzLifecycle::resumeTickChanged);
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::focusWindowChanged, this, &QzLifecycle::watchWindows);
        connect(app, &QGuiApplication::applicationStateChanged, this, &QzLifecycle::watchWindows);
    }
    connect(this, &QQuickItem::windowChanged, this, &QzLifecycle::watchWindows);
    watchWindows();
}

QzLifecycle::~QzLifecycle()
{
    // The item's own destructor leaves its window and says so; by then this part is gone.
    disconnect(this, &QQuickItem::windowChanged, this, &QzLifecycle::watchWindows);
}

bool QzLifecycle::foreground() const
{
    return m_lifecycle ? m_lifecycle->foreground() : true;
}

int QzLifecycle::resumeTick() const
{
    return m_lifecycle ? m_lifecycle->resumeTick() : 0;
}

WindowPresence QzLifecycle::presenceOf(const QWindow *focus, const QList<QWindow *> &windows)
{
    bool shown = false;
    for (const QWindow *w : windows) {
        if (w == focus && focus)
            return WindowPresence::active;
        if (w->isVisible() && w->visibility() != QWindow::Minimized && w->visibility() != QWindow::Hidden)
            shown = true;
    }
    return shown ? WindowPresence::inactive : WindowPresence::hidden;
}

void QzLifecycle::watchWindows()
{
    // Windows come and go: follow the visibility of every top-level window there is now.
    for (QWindow *w : QGuiApplication::topLevelWindows())
        connect(w, &QWindow::visibilityChanged, this, &QzLifecycle::reportPresence, Qt::UniqueConnection);
    reportPresence();
}

void QzLifecycle::reportPresence()
{
    if (m_signals)
        m_signals->setWindowPresence(presenceOf(QGuiApplication::focusWindow(), QGuiApplication::topLevelWindows()));
}

} // namespace quenmar::ui
