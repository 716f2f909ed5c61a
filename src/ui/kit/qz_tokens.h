#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// The colour grounds and editions of the design system.
namespace qz {
Q_NAMESPACE
enum class Ground { Paper, Red, Ink };
Q_ENUM_NS(Ground)
enum class Edition { Light, Dark };
Q_ENUM_NS(Edition)
} // namespace qz

using QzGround = qz::Ground;
using QzEdition = qz::Edition;

// One design-token set: a ground and twenty colours. Five shared sets exist; every view draws
// with the set of the ground and edition it sits in.
class QzTokens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("token sets are shared; read them through Qz.tokens")
    Q_PROPERTY(int ground READ groundValue CONSTANT)
    Q_PROPERTY(QColor bg MEMBER m_bg CONSTANT)
    Q_PROPERTY(QColor surface MEMBER m_surface CONSTANT)
    Q_PROPERTY(QColor fill MEMBER m_fill CONSTANT)
    Q_PROPERTY(QColor fg MEMBER m_fg CONSTANT)
    Q_PROPERTY(QColor fgSoft MEMBER m_fgSoft CONSTANT)
    Q_PROPERTY(QColor fgFaint MEMBER m_fgFaint CONSTANT)
    Q_PROPERTY(QColor rule MEMBER m_rule CONSTANT)
    Q_PROPERTY(QColor ruleStrong MEMBER m_ruleStrong CONSTANT)
    Q_PROPERTY(QColor alert MEMBER m_alert CONSTANT)
    Q_PROPERTY(QColor onAlert MEMBER m_onAlert CONSTANT)
    Q_PROPERTY(QColor onFg MEMBER m_onFg CONSTANT)
    Q_PROPERTY(QColor brand MEMBER m_brand CONSTANT)
    Q_PROPERTY(QColor dangerText MEMBER m_dangerText CONSTANT)
    Q_PROPERTY(QColor ok MEMBER m_ok CONSTANT)
    Q_PROPERTY(QColor warn MEMBER m_warn CONSTANT)
    Q_PROPERTY(QColor warnTint MEMBER m_warnTint CONSTANT)
    Q_PROPERTY(QColor warnLine MEMBER m_warnLine CONSTANT)
    Q_PROPERTY(QColor danger MEMBER m_danger CONSTANT)
    Q_PROPERTY(QColor dangerTint MEMBER m_dangerTint CONSTANT)
    Q_PROPERTY(QColor idle MEMBER m_idle CONSTANT)

public:
    QzGround ground() const { return m_ground; }
    int groundValue() const { return static_cast<int>(m_ground); }

    QColor bg() const { return m_bg; }
    QColor surface() const { return m_surface; }
    QColor fill() const { return m_fill; }
    QColor fg() const { return m_fg; }
    QColor fgSoft() const { return m_fgSoft; }
    QColor fgFaint() const { return m_fgFaint; }
    QColor rule() const { return m_rule; }
    QColor ruleStrong() const { return m_ruleStrong; }
    QColor alert() const { return m_alert; }
    QColor onAlert() const { return m_onAlert; }
    QColor onFg() const { return m_onFg; }
    QColor brand() const { return m_brand; }
    QColor dangerText() const { return m_dangerText; }
    QColor ok() const { return m_ok; }
    QColor warn() const { return m_warn; }
    QColor warnTint() const { return m_warnTint; }
    QColor warnLine() const { return m_warnLine; }
    QColor danger() const { return m_danger; }
    QColor dangerTint() const { return m_dangerTint; }
    QColor idle() const { return m_idle; }

    // The shared sets, created on first use.
    static const QzTokens *light();
    static const QzTokens *dark();
    static const QzTokens *red();
    // The ink ground: 0xFF0A0A09 pages in the dark edition, 0xFF131311 otherwise.
    static const QzTokens *machine(QzEdition edition);
    // ink → machine(edition); red → red; paper → dark or light by the edition.
    static const QzTokens *forField(QzGround ground, QzEdition edition);
    // While a theme change animates: the starting set below the half-way point, the target
    // set from it on; without a target set, the starting set.
    static const QzTokens *lerp(const QzTokens *from, const QzTokens *to, double t);

    // A colour with its alpha set to percent/100.
    static QColor at(QColor c, int percent);

private:
    QzTokens() = default;
    static QzTokens *tinted(QzGround ground, const QRgb base[16]);
    static QzTokens *inkSet(QRgb page);

    QzGround m_ground = QzGround::Paper;
    QColor m_bg, m_surface, m_fill, m_fg, m_fgSoft, m_fgFaint, m_rule, m_ruleStrong, m_alert, m_onAlert, m_onFg,
        m_brand, m_dangerText, m_ok, m_warn, m_warnTint, m_warnLine, m_danger, m_dangerTint, m_idle;
};

} // namespace quenmar::ui
