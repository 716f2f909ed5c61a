#include "ui/kit/qz_tokens.h"

namespace quenmar::ui {

namespace {

// The sixteen base colours of a tinted set, in this order: bg, surface, fill, fg, fgSoft,
// fgFaint, rule, ruleStrong, onFg, brand, dangerText, ok, warn, danger, idle, and unused.
constexpr QRgb kLightBase[16] = {0xFFFBFBF9, 0xFFFBFBF9, 0xFFF1F1EE, 0xFF181816, 0xFF565651, 0xFF6E6E69,
                                 0xFFDDDCD9, 0xFFBBBBB6, 0xFFFBFBF9, 0xFFF2545B, 0xFFB3202D, 0xFF0B7A3B,
                                 0xFF8A5200, 0xFFD53744, 0xFF6E6E69, 0};
constexpr QRgb kDarkBase[16] = {0xFF131311, 0xFF1B1B19, 0xFF1F1F1D, 0xFFF0F0EE, 0xFFA8A8A2, 0xFF8A8A84,
                                0xFF2E2E2B, 0xFF484844, 0xFF131311, 0xFFF4666C, 0xFFFF7D86, 0xFF56BD78,
                                0xFFDFA044, 0xFFE54B53, 0xFF8A8A84, 0};

QColor rgba(QRgb v)
{
    return QColor::fromRgba(v);
}

} // namespace

QColor QzTokens::at(QColor c, int percent)
{
    c.setAlphaF(percent / 100.0);
    return c;
}

QzTokens *QzTokens::tinted(QzGround ground, const QRgb base[16])
{
    auto *t = new QzTokens;
    t->m_ground = ground;
    t->m_bg = rgba(base[0]);
    t->m_surface = rgba(base[1]);
    t->m_fill = rgba(base[2]);
    t->m_fg = rgba(base[3]);
    t->m_fgSoft = rgba(base[4]);
    t->m_fgFaint = rgba(base[5]);
    t->m_rule = rgba(base[6]);
    t->m_ruleStrong = rgba(base[7]);
    t->m_alert = rgba(0xFFD53744);
    t->m_onAlert = rgba(0xFFFAFAF8);
    t->m_onFg = rgba(base[8]);
    t->m_brand = rgba(base[9]);
    t->m_dangerText = rgba(base[10]);
    t->m_ok = rgba(base[11]);
    t->m_warn = rgba(base[12]);
    t->m_warnTint = at(t->m_warn, 11);
    t->m_warnLine = at(t->m_warn, 30);
    t->m_danger = rgba(base[13]);
    t->m_dangerTint = at(t->m_danger, 11);
    t->m_idle = rgba(base[14]);
    return t;
}

QzTokens *QzTokens::inkSet(QRgb page)
{
    QzTokens *t = tinted(QzGround::Ink, kDarkBase);
    t->m_bg = rgba(page);
    return t;
}

const QzTokens *QzTokens::light()
{
    static const QzTokens *set = tinted(QzGround::Paper, kLightBase);
    return set;
}

const QzTokens *QzTokens::dark()
{
    static const QzTokens *set = tinted(QzGround::Paper, kDarkBase);
    return set;
}

const QzTokens *QzTokens::red()
{
    static const QzTokens *set = [] {
        auto *t = new QzTokens;
        const QColor white = rgba(0xFFFAFAF8);
        t->m_ground = QzGround::Red;
        t->m_bg = rgba(0xFFD53744);
        t->m_surface = rgba(0xFFD53744);
        t->m_fill = rgba(0xFFB72F3A);
        t->m_fg = white;
        t->m_fgSoft = white;
        t->m_fgFaint = white;
        t->m_rule = at(white, 36);
        t->m_ruleStrong = at(white, 60);
        t->m_alert = rgba(0xFF181816);
        t->m_onAlert = white;
        t->m_onFg = rgba(0xFF181816);
        t->m_brand = white;
        t->m_dangerText = white;
        t->m_ok = white;
        t->m_warn = white;
        t->m_warnTint = at(white, 14);
        t->m_warnLine = at(white, 36);
        t->m_danger = white;
        t->m_dangerTint = at(white, 14);
        t->m_idle = white;
        return t;
    }();
    return set;
}

const QzTokens *QzTokens::machine(QzEdition edition)
{
    static const QzTokens *ink = inkSet(0xFF131311);
    static const QzTokens *inkOnNight = inkSet(0xFF0A0A09);
    return edition == QzEdition::Dark ? inkOnNight : ink;
}

const QzTokens *QzTokens::forField(QzGround ground, QzEdition edition)
{
    switch (ground) {
    case QzGround::Ink:
        return machine(edition);
    case QzGround::Red:
        return red();
    case QzGround::Paper:
        break;
    }
    return edition == QzEdition::Dark ? dark() : light();
}

const QzTokens *QzTokens::lerp(const QzTokens *from, const QzTokens *to, double t)
{
    if (!to || t < 0.5)
        return from;
    return to;
}

} // namespace quenmar::ui
