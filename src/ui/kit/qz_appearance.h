#pragma once

#include "core/prefs/look_prefs.h"
#include "ui/kit/qz_tokens.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include <optional>

namespace quenmar::ui {

class QzDesktopSettings;

// Whether motion is reduced, from its sources in order of precedence: a setting made by the
// program itself, the QUENMAR_REDUCED_MOTION environment variable ("1" reduces, any other
// value does not), the desktop's own animation setting; without any of them, full motion.
bool resolveReducedMotion(std::optional<bool> own, std::optional<bool> environment,
                          std::optional<bool> desktopAnimates);
// The text scale: one set by the program itself, else the desktop's, else 1.
double resolveTextScale(std::optional<double> own, std::optional<double> desktop);

// The application-wide look: the theme mode, the platform's brightness, the edition shown
// (which changes half-way through a 200 ms linear theme animation), the density of the root,
// the reduced-motion setting and the text scale. The last two follow the desktop's settings
// (QzDesktopSettings on the session bus) unless set here. One instance serves the process.
class QzAppearance final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int mode READ modeValue WRITE setModeValue NOTIFY modeChanged)
    Q_PROPERTY(int edition READ editionValue NOTIFY editionChanged)
    Q_PROPERTY(int targetEdition READ targetEditionValue NOTIFY targetEditionChanged)
    Q_PROPERTY(bool dense READ dense WRITE setDense NOTIFY denseChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)

public:
    static QzAppearance *instance();

    ThemeMode mode() const { return m_mode; }
    void setMode(ThemeMode mode);
    int modeValue() const { return static_cast<int>(m_mode); }
    void setModeValue(int mode) { setMode(static_cast<ThemeMode>(mode)); }

    // The platform's own brightness, read from the application palette.
    QzEdition platformEdition() const { return m_platform; }
    void setPlatformEdition(QzEdition edition);

    // The edition the mode selects now, and the edition drawn (it trails during a change).
    QzEdition targetEdition() const;
    int targetEditionValue() const { return static_cast<int>(targetEdition()); }
    QzEdition edition() const { return m_shown; }
    int editionValue() const { return static_cast<int>(m_shown); }

    // Progress of the running theme animation (1 when none runs). Driven by the animation;
    // tests set it directly.
    double progress() const { return m_progress; }
    void setProgress(double t);
    bool animating() const { return m_progress < 1.0; }
    static constexpr int kTransitionMs = 200;

    bool dense() const { return m_dense; }
    void setDense(bool dense);

    bool reducedMotion() const { return m_reducedMotion; }
    // Fixes reduced motion whatever the environment and the desktop say (tests, a setting).
    void setReducedMotion(bool reduced);
    void clearReducedMotion();

    // The factor every text size is multiplied by.
    double textScale() const { return m_textScale; }
    // Fixes the text scale whatever the desktop says.
    void setTextScale(double scale);
    void clearTextScale();

    // Follows these desktop settings instead of the ones read from the session bus.
    void useDesktopSettings(QzDesktopSettings *settings);

    // Follows the user's stored theme mode.
    void follow(ThemePrefNotifier *pref);

Q_SIGNALS:
    void modeChanged();
    void editionChanged();
    void targetEditionChanged();
    void denseChanged();
    void reducedMotionChanged();
    void textScaleChanged();

private:
    QzAppearance();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void readPlatform();
    void retarget();
    void reresolve();

    ThemeMode m_mode = ThemeMode::System;
    QzEdition m_platform = QzEdition::Light;
    QzEdition m_from = QzEdition::Light;
    QzEdition m_to = QzEdition::Light;
    QzEdition m_shown = QzEdition::Light;
    double m_progress = 1.0;
    bool m_dense = true;
    bool m_reducedMotion = false;
    std::optional<bool> m_ownReducedMotion;
    std::optional<bool> m_envReducedMotion;
    double m_textScale = 1.0;
    std::optional<double> m_ownTextScale;
    QPointer<QzDesktopSettings> m_desktop;
    QVariantAnimation m_animation;
    QPointer<ThemePrefNotifier> m_pref;
};

} // namespace quenmar::ui
