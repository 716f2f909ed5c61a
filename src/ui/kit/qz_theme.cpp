#include "ui/kit/qz_theme.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace quenmar::ui {

QzTextRender QzTextRender::of(double size)
{
    QzTextRender r;
    if (!std::isfinite(size) || size <= 0.5) {
        r.pixelSize = 1;
        r.scale = std::isfinite(size) && size > 0 ? size : 1.0;
        return r;
    }
    const double whole = std::round(size);
    if (std::abs(size - whole) < 1e-6) {
        r.pixelSize = static_cast<int>(whole);
        r.scale = 1.0;
        return r;
    }
    r.pixelSize = static_cast<int>(std::round(size * 2));
    r.scale = size / r.pixelSize;
    return r;
}

QFont QzTextStyle::font() const
{
    QFont f(QString::fromLatin1(mono ? kMonoFamily : kTextFamily));
    if (!mono)
        f.setFamilies({QString::fromLatin1(kTextFamily), QString::fromLatin1(kTextFallbackFamily)});
    const QzTextRender render = QzTextRender::of(size);
    f.setPixelSize(render.pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing / render.scale);
    return f;
}

QzTextStyle QzTextStyle::with(double newSize, int newWeight) const
{
    QzTextStyle s = *this;
    s.size = newSize;
    if (newWeight > 0)
        s.weight = newWeight;
    return s;
}

QzTextStyle QzTextStyle::withHeight(double h) const
{
    QzTextStyle s = *this;
    s.height = h;
    return s;
}

QzTextStyle QzTextStyle::withColor(const QColor &c) const
{
    QzTextStyle s = *this;
    s.color = c;
    return s;
}

namespace {

QzTextStyle style(double size, int weight, double spacing, double height, bool mono = false)
{
    QzTextStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = spacing;
    s.height = height;
    s.mono = mono;
    return s;
}

} // namespace

QzThemeData::QzThemeData(QzEdition edition, QzGround ground, bool dense)
    : m_tokens(QzTokens::forField(ground, edition)), m_edition(edition), m_ground(ground), m_dense(dense)
{
    const QzTokens &t = *m_tokens;
    m_title = dense ? style(17, 600, -0.34, 1.24) : style(20, 700, -0.4, 1.2);
    m_heading = style(17, 600, -0.2, 1.25);
    m_body = dense ? style(14.5, 400, 0, 1.5) : style(16, 400, 0, 1.45);
    m_small = dense ? style(13, 400, 0, 1.45) : style(14, 400, 0, 1.4);
    m_label = dense ? style(11.5, 600, 1.03, 1.0, true) : style(11, 700, 1.0, 1.0, true);
    m_button = m_body.with(m_body.size, 600).withHeight(1.2);

    m_titleLarge = m_title.withColor(t.fg());
    m_titleMedium = (dense ? m_title.with(15) : m_heading).withColor(t.fg());
    m_titleSmall = m_body.with(m_body.size, 600).withColor(t.fg());
    m_bodyLarge = m_body.with(dense ? 15 : 17).withColor(t.fg());
    m_bodyMedium = m_body.withColor(t.fg());
    m_bodySmall = m_small.withColor(t.fgSoft());
    m_labelLarge = m_body.with(m_body.size, 600).withColor(t.fg());
    m_labelMedium = m_label.withColor(t.fgSoft());
    m_labelSmall = m_label.with(dense ? 10.5 : 11).withColor(t.fgFaint());
    m_toast = m_body.with(dense ? 14 : 15, 500).withColor(t.onFg());
    m_title.color = m_heading.color = m_body.color = m_button.color = t.fg();
    m_small.color = t.fgSoft();
    m_label.color = t.fgSoft();

    m_iconSize = dense ? 18 : 22;
    m_inputPadH = dense ? 12 : 14;
    m_inputPadV = dense ? 13 : 16;
    m_filledPadH = dense ? 16 : 20;
    m_outlinedPadH = dense ? 14 : 18;
    m_buttonMinHeight = dense ? 40 : 52;
    m_textButtonMin = dense ? 36 : 44;
}

namespace {

// (edition, ground, dense) packed into one number.
using ThemeKey = int;

// Each theme lives as long as the program: QML items keep pointers to it.
std::unordered_map<ThemeKey, std::unique_ptr<const QzThemeData>> &memo()
{
    static std::unordered_map<ThemeKey, std::unique_ptr<const QzThemeData>> themes;
    return themes;
}

} // namespace

const QzThemeData *quenmarTheme(QzEdition edition, bool dense, QzGround field)
{
    const ThemeKey key = static_cast<int>(edition) * 100 + static_cast<int>(field) * 10 + (dense ? 1 : 0);
    auto &themes = memo();
    auto &slot = themes[key];
    if (!slot)
        slot.reset(new QzThemeData(edition, field, dense)); // the constructor is ours alone
    return slot.get();
}

int quenmarThemeCount()
{
    return static_cast<int>(memo().size());
}

} // namespace quenmar::ui
