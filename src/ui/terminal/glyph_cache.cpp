#include "ui/terminal/glyph_cache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

namespace quenmar::ui {

namespace {

// The smallest rectangle of `slot` holding every pixel with some coverage, relative to the
// slot's top-left corner; empty when the slot is blank.
QRect inkOf(const QImage &image, const QRect &slot)
{
    int left = slot.width(), right = -1, top = slot.height(), bottom = -1;
    for (int y = 0; y < slot.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(slot.y() + y)) + slot.x();
        for (int x = 0; x < slot.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

GlyphCache::~GlyphCache()
{
    clear();
}

void GlyphCache::clear()
{
    for (Page &p : m_pages)
        delete p.texture;
    m_pages.clear();
    m_glyphs.clear();
    m_single.clear();
}

void GlyphCache::configure(const QFont &font, qreal cellWidth, qreal cellHeight, qreal dpr)
{
    if (font == m_fonts[0] && qFuzzyCompare(cellWidth, m_cellW) && qFuzzyCompare(cellHeight, m_cellH)
        && qFuzzyCompare(dpr, m_dpr))
        return;
    clear();
    m_fonts[0] = font;
    for (int style = 1; style < 4; ++style) {
        QFont f = font;
        f.setBold(style & Bold);
        f.setItalic(style & Italic);
        m_fonts[style] = f;
    }
    m_cellW = cellWidth;
    m_cellH = cellHeight;
    m_dpr = dpr;
    m_slotW = qMax(1, int(std::ceil(cellWidth * dpr)));
    m_slotH = qMax(1, int(std::ceil(cellHeight * dpr)));
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFontMetricsF metrics(font, &probe);
    m_ascent = metrics.ascent();
    m_fontHeight = metrics.height();
}

GlyphCache::Glyph GlyphCache::glyph(const QString &text, terminal::Argb color, quint8 style)
{
    const Key key{text, color, style};
    if (auto it = m_glyphs.constFind(key); it != m_glyphs.constEnd())
        return *it;

    const int w = (style & Wide) ? m_slotW * 2 : m_slotW;
    const int h = m_slotH;
    // Find room: the last page's current shelf, a new shelf, or a new page.
    if (m_pages.empty() || m_pages.back().x + w > kPageSize) {
        if (!m_pages.empty()) {
            m_pages.back().x = 0;
            m_pages.back().y += h;
        }
        if (m_pages.empty() || m_pages.back().y + h > kPageSize) {
            if (int(m_pages.size()) >= kMaxPages) {
                clear();
                m_reset = true;
                return {};
            }
            Page page;
            page.image = QImage(kPageSize, kPageSize, QImage::Format_ARGB32_Premultiplied);
            page.image.fill(Qt::transparent);
            m_pages.push_back(std::move(page));
        }
    }
    Page &page = m_pages.back();
    const int px = page.x;
    const int py = page.y;
    page.x += w;
    page.dirty = true;

    QPainter painter(&page.image);
    painter.scale(m_dpr, m_dpr);
    const QRectF slot(px / m_dpr, py / m_dpr, w / m_dpr, h / m_dpr);
    painter.setClipRect(slot);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_fonts[style & (Bold | Italic)]);
    painter.setPen(QColor::fromRgba(color));
    const qreal baseline = slot.top() + (m_cellH - m_fontHeight) / 2 + m_ascent;
    painter.drawText(QPointF(slot.left(), baseline), text);
    painter.end();

    const QRect ink = inkOf(page.image, QRect(px, py, w, h));
    const Glyph g{int(m_pages.size()) - 1,
                  QRectF(qreal(px + ink.x()) / kPageSize, qreal(py + ink.y()) / kPageSize,
                         qreal(ink.width()) / kPageSize, qreal(ink.height()) / kPageSize),
                  ink};
    m_glyphs.insert(key, g);
    return g;
}

GlyphCache::Glyph GlyphCache::glyph(char32_t c, terminal::Argb color, quint8 style)
{
    const quint64 key = quint64(c & 0x1FFFFF) | (quint64(style & 7) << 21) | (quint64(color) << 24);
    if (auto it = m_single.constFind(key); it != m_single.constEnd())
        return *it;
    const Glyph g = glyph(QString::fromUcs4(&c, 1), color, style);
    if (g.page >= 0)
        m_single.insert(key, g);
    return g;
}

QSGTexture *GlyphCache::texture(int index, QQuickWindow *window)
{
    Page &page = m_pages[size_t(index)];
    if (page.dirty || !page.texture) {
        delete page.texture;
        page.texture = window->createTextureFromImage(page.image, QQuickWindow::TextureHasAlphaChannel);
        page.texture->setFiltering(QSGTexture::Nearest);
        page.dirty = false;
    }
    return page.texture;
}

} // namespace quenmar::ui
