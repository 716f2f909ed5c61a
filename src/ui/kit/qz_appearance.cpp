#include "ui/kit/qz_appearance.h"

#include "ui/kit/qz_desktop_settings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace quenmar::ui {

bool resolveReducedMotion(std::optional<bool> own, std::optional<bool> environment, std::optional<bool> desktopAnimates)
{
    if (own)
        return *own;
    if (environment)
        return *environment;
    if (desktopAnimates)
        return !*desktopAnimates;
    return false;
}

double resolveTextScale(std::optional<double> own, std::optional<double> desktop)
{
    return own.value_or(desktop.value_or(1.0));
}

QzAppearance *QzAppearance::instance()
{
    static auto *appearance = new QzAppearance;
    return appearance;
}

QzAppearance::QzAppearance()
{
    if (qEnvironmentVariableIsSet("QUENMAR_REDUCED_MOTION"))
        m_envReducedMotion = qEnvironmentVariable("QUENMAR_REDUCED_MOTION") == QLatin1String("1");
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
    // The bus is only opened inside an application (Qt warns about a connection made before).
    if (QCoreApplication::instance())
        useDesktopSettings(new QzDesktopSettings(QDBusConnection::sessionBus(), this));
}

void QzAppearance::useDesktopSettings(QzDesktopSettings *settings)
{
    if (m_desktop)
        disconnect(m_desktop, nullptr, this, nullptr);
    m_desktop = settings;
    if (settings)
        connect(settings, &QzDesktopSettings::changed, this, &QzAppearance::reresolve);
    reresolve();
}

void QzAppearance::reresolve()
{
    const std::optional<bool> animates = m_desktop ? m_desktop->animationsEnabled() : std::nullopt;
    const bool reduced = resolveReducedMotion(m_ownReducedMotion, m_envReducedMotion, animates);
    if (reduced != m_reducedMotion) {
        m_reducedMotion = reduced;
        Q_EMIT reducedMotionChanged();
    }
    const double scale = resolveTextScale(m_ownTextScale, m_desktop ? m_desktop->textScale() : std::nullopt);
    if (scale != m_textScale) {
        m_textScale = scale;
        Q_EMIT textScaleChanged();
    }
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
    m_ownReducedMotion = reduced;
    reresolve();
}

void QzAppearance::clearReducedMotion()
{
    m_ownReducedMotion.reset();
    reresolve();
}

void QzAppearance::setTextScale(double scale)
{
    m_ownTextScale = scale > 0 ? std::optional<double>(scale) : std::nullopt;
    reresolve();
}

void QzAppearance::clearTextScale()
{
    m_ownTextScale.reset();
    reresolve();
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
