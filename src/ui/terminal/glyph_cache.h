#pragma once

#include "core/terminal/terminal_types.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include <vector>

class QQuickWindow;
class QSGTexture;

namespace quenmar::ui {

// Rasterised glyphs of the terminal view, kept in texture pages. Every distinct (text,
// colour, style, width) is drawn once with QPainter into a page; frames then only place
// textured quads. Pages are uploaded when new glyphs were added. Lives on the render thread.
class GlyphCache final
{
public:
    // Only the glyph's ink is placed: the smallest rectangle of its slot holding every pixel
    // it paints, so a frame blends no more of a cell than its glyph covers.
    struct Glyph
    {
        int page = -1;
        QRectF texture; // of the ink, normalised texture coordinates
        QRect ink;      // in device pixels from the slot's top-left corner; empty: draws nothing
    };
    enum Style : quint8 { Bold = 1, Italic = 2, Wide = 4 };

    GlyphCache() = default;
    ~GlyphCache();
    GlyphCache(const GlyphCache &) = delete;
    GlyphCache &operator=(const GlyphCache &) = delete;

    // Sets the font, the cell size (logical px) and the device pixel ratio; a change empties
    // the cache.
    void configure(const QFont &font, qreal cellWidth, qreal cellHeight, qreal dpr);
    // The slot size in device pixels of a one-cell glyph.
    int slotWidth() const { return m_slotW; }
    int slotHeight() const { return m_slotH; }
    qreal dpr() const { return m_dpr; }

    // The glyph, rasterised now when new. Returns a glyph with page -1 when the cache had to be
    // emptied (all pages full): the caller starts its frame again.
    Glyph glyph(const QString &text, terminal::Argb color, quint8 style);
    // The same for one code point without marks, looked up without building a string.
    Glyph glyph(char32_t c, terminal::Argb color, quint8 style);
    bool wasReset() const { return m_reset; }
    void clearResetFlag() { m_reset = false; }

    int pageCount() const { return int(m_pages.size()); }
    // What a page holds (for tests and diagnostics).
    const QImage &pageImage(int page) const { return m_pages[size_t(page)].image; }
    // Uploads pages that changed; returns the page's texture.
    QSGTexture *texture(int page, QQuickWindow *window);
    int glyphCount() const { return int(m_glyphs.size()); }

private:
    struct Key
    {
        QString text;
        terminal::Argb color;
        quint8 style;
        friend bool operator==(const Key &, const Key &) = default;
    };
    friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.text, k.color, k.style); }

    struct Page
    {
        QImage image;
        QSGTexture *texture = nullptr;
        bool dirty = true;
        int x = 0;
        int y = 0;
    };
    void clear();

    static constexpr int kPageSize = 1024;
    static constexpr int kMaxPages = 6;

    QFont m_fonts[4];
    qreal m_cellW = 0;
    qreal m_cellH = 0;
    qreal m_dpr = 1;
    qreal m_ascent = 0;
    qreal m_fontHeight = 0;
    int m_slotW = 1;
    int m_slotH = 1;
    bool m_reset = false;
    std::vector<Page> m_pages;
    QHash<Key, Glyph> m_glyphs;
    QHash<quint64, Glyph> m_single; // code point, style and colour packed
};

} // namespace quenmar::ui
