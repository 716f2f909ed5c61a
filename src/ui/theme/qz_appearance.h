#pragma once

#include "theme/qz_tokens.h"
#include "ui_logic/look_prefs.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

namespace quenmar::ui {

// The application-wide look: the theme mode, the platform's brightness, the edition shown
// (which changes half-way through a 200 ms linear theme animation), the density of the root
// and the reduced-motion setting. One instance serves the process.
class QzAppearance final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int mode READ modeValue WRITE setModeValue NOTIFY modeChanged)
    Q_PROPERTY(int edition READ editionValue NOTIFY editionChanged)
    Q_PROPERTY(int targetEdition READ targetEditionValue NOTIFY targetEditionChanged)
    Q_PROPERTY(bool dense READ dense WRITE setDense NOTIFY denseChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)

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
    void setReducedMotion(bool reduced);

    // Follows the user's stored theme mode.
    void follow(ThemePrefNotifier *pref);

Q_SIGNALS:
    void modeChanged();
    void editionChanged();
    void targetEditionChanged();
    void denseChanged();
    void reducedMotionChanged();

private:
    QzAppearance();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void readPlatform();
    void retarget();

    ThemeMode m_mode = ThemeMode::System;
    QzEdition m_platform = QzEdition::Light;
    QzEdition m_from = QzEdition::Light;
    QzEdition m_to = QzEdition::Light;
    QzEdition m_shown = QzEdition::Light;
    double m_progress = 1.0;
    bool m_dense = true;
    bool m_reducedMotion = false;
    QVariantAnimation m_animation;
    QPointer<ThemePrefNotifier> m_pref;
};

} // namespace quenmar::ui
