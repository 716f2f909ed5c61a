#include "theme/qz_appearance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace quenmar::ui {

QzAppearance *QzAppearance::instance()
{
    static QzAppearance *appearance = new QzAppearance;
    return appearance;
}

QzAppearance::QzAppearance()
{
    m_reducedMotion = qEnvironmentVariableIntValue("QUENMAR_REDUCED_MOTION") == 1;
    m_animation.setDuration(kTransitionMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setProgress(v.toDouble()); });
    readPlatform();
    m_from = m_to = m_shown = targetEdition();
    if (qApp)
        qApp->installEventFilter(this);
}

bool QzAppearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        readPlatform();
    return false;
}

void QzAppearance::readPlatform()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    setPlatformEdition(window.lightnessF() < 0.5 ? QzEdition::Dark : QzEdition::Light);
}

QzEdition QzAppearance::targetEdition() const
{
    switch (m_mode) {
    case ThemeMode::Light:
        return QzEdition::Light;
    case ThemeMode::Dark:
        return QzEdition::Dark;
    case ThemeMode::System:
        break;
    }
    return m_platform;
}

void QzAppearance::setMode(ThemeMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
    retarget();
}

void QzAppearance::setPlatformEdition(QzEdition edition)
{
    if (m_platform == edition)
        return;
    m_platform = edition;
    if (m_mode == ThemeMode::System)
        retarget();
}

void QzAppearance::retarget()
{
    const QzEdition target = targetEdition();
    if (target == m_to)
        return;
    // A change during a change starts from what is shown now.
    m_from = m_shown;
    m_to = target;
    Q_EMIT targetEditionChanged();
    m_animation.stop();
    if (m_from == m_to) {
        setProgress(1.0);
        return;
    }
    m_progress = 0.0;
    m_animation.start();
}

void QzAppearance::setProgress(double t)
{
    m_progress = qBound(0.0, t, 1.0);
    const QzEdition shown = m_progress < 0.5 ? m_from : m_to;
    if (shown != m_shown) {
        m_shown = shown;
        Q_EMIT editionChanged();
    }
}

void QzAppearance::setDense(bool dense)
{
    if (m_dense == dense)
        return;
    m_dense = dense;
    Q_EMIT denseChanged();
}

void QzAppearance::setReducedMotion(bool reduced)
{
    if (m_reducedMotion == reduced)
        return;
    m_reducedMotion = reduced;
    Q_EMIT reducedMotionChanged();
}

void QzAppearance::follow(ThemePrefNotifier *pref)
{
    if (m_pref)
        disconnect(m_pref, nullptr, this, nullptr);
    m_pref = pref;
    if (!pref)
        return;
    connect(pref, &ThemePrefNotifier::stateChanged, this, [this] {
        if (m_pref)
            setMode(m_pref->state());
    });
    setMode(pref->state());
}

} // namespace quenmar::ui
