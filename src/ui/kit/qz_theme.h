#pragma once

#include "ui/kit/qz_tokens.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// The font families of the theme: the text family with its fallback, and the monospace one.
inline constexpr auto kTextFamily = "SchibstedGrotesk";
inline constexpr auto kTextFallbackFamily = "GolosText";
inline constexpr auto kMonoFamily = "JetBrainsMono";

// How text of a size in logical pixels is drawn. Fonts are only ever rasterised at whole pixel
// sizes (the font engine rounds every other size), so a fractional size (14.5) is laid out at
// twice its size (29) and drawn scaled by size / that (0.5): its glyphs, advances and lines
// come out at the size asked for. Whole sizes are drawn as they are. Pixel sizes do not depend
// on the screen's dots per inch, unlike point sizes.
class QzTextRender
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(int pixelSize MEMBER pixelSize CONSTANT)
    Q_PROPERTY(double scale MEMBER scale CONSTANT)

public:
    int pixelSize = 14;
    double scale = 1.0;

    static QzTextRender of(double size);
    bool operator==(const QzTextRender &) const = default;
};

// One text style: size in logical pixels, weight, letter spacing, line height as a multiple
// of the size, and a colour. `font` carries family, size, weight and spacing for a view.
class QzTextStyle
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(double fontScale READ fontScale CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(double size MEMBER size CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing CONSTANT)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(double lineHeightPx READ lineHeightPx CONSTANT)
    Q_PROPERTY(bool mono MEMBER mono CONSTANT)

public:
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double height = 1.0;
    bool mono = false;
    QColor color;

    // The font at the whole pixel size the style is rasterised at; a painter draws it scaled
    // by fontScale() (1 for whole sizes), see QzTextRender.
    QFont font() const;
    double fontScale() const { return QzTextRender::of(size).scale; }
    double lineHeightPx() const { return size * height; }
    QzTextStyle with(double newSize, int newWeight = -1) const;
    QzTextStyle withHeight(double h) const;
    QzTextStyle withColor(const QColor &c) const;
    bool operator==(const QzTextStyle &) const = default;
};

// A finished theme for one edition, ground and density: its token set, the text roles and the
// measures of the components. Themes are built once per key and shared.
class QzThemeData : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("themes come from quenmarTheme")
    Q_PROPERTY(quenmar::ui::QzTokens *tokens READ tokensObject CONSTANT)
    Q_PROPERTY(int edition READ editionValue CONSTANT)
    Q_PROPERTY(bool darkScheme READ darkScheme CONSTANT)
    Q_PROPERTY(int ground READ groundValue CONSTANT)
    Q_PROPERTY(bool dense READ dense CONSTANT)

    Q_PROPERTY(quenmar::ui::QzTextStyle title MEMBER m_title CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle heading MEMBER m_heading CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle body MEMBER m_body CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle small MEMBER m_small CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle label MEMBER m_label CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle button MEMBER m_button CONSTANT)

    Q_PROPERTY(quenmar::ui::QzTextStyle titleLarge MEMBER m_titleLarge CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle titleMedium MEMBER m_titleMedium CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle titleSmall MEMBER m_titleSmall CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle bodyLarge MEMBER m_bodyLarge CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle bodyMedium MEMBER m_bodyMedium CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle bodySmall MEMBER m_bodySmall CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle labelLarge MEMBER m_labelLarge CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle labelMedium MEMBER m_labelMedium CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle labelSmall MEMBER m_labelSmall CONSTANT)
    Q_PROPERTY(quenmar::ui::QzTextStyle toast MEMBER m_toast CONSTANT)

    Q_PROPERTY(double iconSize MEMBER m_iconSize CONSTANT)
    Q_PROPERTY(QColor highlight READ highlight CONSTANT)
    Q_PROPERTY(QColor selection READ selection CONSTANT)
    Q_PROPERTY(double inputPadH MEMBER m_inputPadH CONSTANT)
    Q_PROPERTY(double inputPadV MEMBER m_inputPadV CONSTANT)
    Q_PROPERTY(double filledPadH MEMBER m_filledPadH CONSTANT)
    Q_PROPERTY(double outlinedPadH MEMBER m_outlinedPadH CONSTANT)
    Q_PROPERTY(double buttonMinHeight MEMBER m_buttonMinHeight CONSTANT)
    Q_PROPERTY(double textButtonMin MEMBER m_textButtonMin CONSTANT)

public:
    const QzTokens *tokens() const { return m_tokens; }
    QzTokens *tokensObject() const { return const_cast<QzTokens *>(m_tokens); }
    QzEdition edition() const { return m_edition; }
    int editionValue() const { return static_cast<int>(m_edition); }
    // The colour scheme is dark unless this is the paper ground of the light edition.
    bool darkScheme() const { return m_ground != QzGround::Paper || m_edition == QzEdition::Dark; }
    QzGround ground() const { return m_ground; }
    int groundValue() const { return static_cast<int>(m_ground); }
    bool dense() const { return m_dense; }
    QColor highlight() const { return QzTokens::at(m_tokens->fg(), 6); }
    QColor selection() const { return QzTokens::at(m_tokens->fg(), 18); }

    const QzTextStyle &bodyStyle() const { return m_body; }
    const QzTextStyle &titleLarge() const { return m_titleLarge; }
    const QzTextStyle &titleMedium() const { return m_titleMedium; }
    const QzTextStyle &bodyLarge() const { return m_bodyLarge; }
    const QzTextStyle &bodySmall() const { return m_bodySmall; }
    const QzTextStyle &labelSmall() const { return m_labelSmall; }
    const QzTextStyle &labelMedium() const { return m_labelMedium; }
    double iconSize() const { return m_iconSize; }
    double buttonMinHeight() const { return m_buttonMinHeight; }

private:
    friend const QzThemeData *quenmarTheme(QzEdition, bool, QzGround);
    QzThemeData(QzEdition edition, QzGround ground, bool dense);

    const QzTokens *m_tokens;
    QzEdition m_edition;
    QzGround m_ground;
    bool m_dense;
    QzTextStyle m_title, m_heading, m_body, m_small, m_label, m_button;
    QzTextStyle m_titleLarge, m_titleMedium, m_titleSmall, m_bodyLarge, m_bodyMedium, m_bodySmall, m_labelLarge,
        m_labelMedium, m_labelSmall, m_toast;
    double m_iconSize, m_inputPadH, m_inputPadV, m_filledPadH, m_outlinedPadH, m_buttonMinHeight, m_textButtonMin;
};

// The memoised theme of an edition, density and ground: the same key always gives the same
// object; at most twelve exist, for the life of the process.
const QzThemeData *quenmarTheme(QzEdition edition, bool dense = false, QzGround field = QzGround::Paper);
// How many themes the memo holds (for tests of the memo).
int quenmarThemeCount();

} // namespace quenmar::ui
