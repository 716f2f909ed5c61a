#include "ui/terminal/terminal_node.h"

#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"

#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGVertexColorMaterial>
#include <QVarLengthArray>

#include <cmath>
#include <cstring>
#include <optional>

namespace quenmar::ui {

using terminal::Argb;
using terminal::TermCell;

namespace {

QSGGeometryNode *makeColorNode()
{
    auto *node = new QSGGeometryNode;
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

struct ColorRects
{
    std::vector<QSGGeometry::ColoredPoint2D> &v;
    void add(qreal x, qreal y, qreal w, qreal h, Argb c)
    {
        const int a = int(c >> 24);
        if (a == 0 || w <= 0 || h <= 0)
            return;
        // Vertex colours are premultiplied.
        const auto r = uchar(((c >> 16) & 0xFF) * a / 255);
        const auto g = uchar(((c >> 8) & 0xFF) * a / 255);
        const auto b = uchar((c & 0xFF) * a / 255);
        const auto x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h);
        QSGGeometry::ColoredPoint2D p[6];
        p[0].set(x0, y0, r, g, b, uchar(a));
        p[1].set(x1, y0, r, g, b, uchar(a));
        p[2].set(x0, y1, r, g, b, uchar(a));
        p[3].set(x1, y0, r, g, b, uchar(a));
        p[4].set(x1, y1, r, g, b, uchar(a));
        p[5].set(x0, y1, r, g, b, uchar(a));
        v.insert(v.end(), p, p + 6);
    }
};

void addQuad(std::vector<QSGGeometry::TexturedPoint2D> &v, qreal x, qreal y, qreal w, qreal h, const QRectF &t)
{
    const auto x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h);
    const auto s0 = float(t.left()), t0 = float(t.top()), s1 = float(t.right()), t1 = float(t.bottom());
    QSGGeometry::TexturedPoint2D p[6];
    p[0].set(x0, y0, s0, t0);
    p[1].set(x1, y0, s1, t0);
    p[2].set(x0, y1, s0, t1);
    p[3].set(x1, y0, s1, t0);
    p[4].set(x1, y1, s1, t1);
    p[5].set(x0, y1, s0, t1);
    v.insert(v.end(), p, p + 6);
}

// 64-bit FNV-1a over 32-bit words.
struct Hasher
{
    quint64 h = 0xcbf29ce484222325ull;
    void add(quint64 v)
    {
        h = (h ^ (v & 0xFFFFFFFFu)) * 0x100000001b3ull;
        h = (h ^ (v >> 32)) * 0x100000001b3ull;
    }
    void add(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
};

// What a row shows: its cells (with their combining marks) and the cursor's column on it (-1:
// none).
quint64 rowKey(const terminal::TermLine &line, int cols, int cursorCol)
{
    Hasher k;
    const int n = qMin(cols, int(line.cells.size()));
    k.add(quint64(n));
    for (int col = 0; col < n; ++col) {
        const TermCell &c = line.cells[size_t(col)];
        k.add(quint64(c.ch) | (quint64(c.attrs) << 32));
        k.add(quint64(c.fg.packed) | (quint64(c.bg.packed) << 32));
    }
    for (const auto &[col, marks] : line.combining) {
        k.add(quint64(col));
        for (char32_t m : marks)
            k.add(quint64(m));
    }
    k.add(quint64(qint64(cursorCol)));
    return k.h;
}

// Appends `from` moved down by `dy`.
template<typename T>
void appendShifted(std::vector<T> &to, const std::vector<T> &from, float dy)
{
    const size_t at = to.size();
    to.insert(to.end(), from.begin(), from.end());
    for (size_t i = at; i < to.size(); ++i)
        to[i].y += dy;
}

// Appends rectangles that span a row `from` high, moved down by `dy` and stretched to `to` high.
void appendStretched(std::vector<QSGGeometry::ColoredPoint2D> &out,
                     const std::vector<QSGGeometry::ColoredPoint2D> &rects, float from, float to, float dy)
{
    const size_t at = out.size();
    out.insert(out.end(), rects.begin(), rects.end());
    for (size_t i = at; i < out.size(); ++i)
        out[i].y = (out[i].y == from ? to : out[i].y) + dy;
}

template<typename T>
void upload(QSGGeometryNode *node, const std::vector<T> &vertices)
{
    QSGGeometry *g = node->geometry();
    g->allocate(int(vertices.size()));
    if (!vertices.empty())
        std::memcpy(g->vertexData(), vertices.data(), vertices.size() * sizeof(T));
    node->markDirty(QSGNode::DirtyGeometry);
}

} // namespace

TerminalNode::TerminalNode() : m_background(makeColorNode()), m_decorations(makeColorNode())
{
    appendChildNode(m_background);
    appendChildNode(m_decorations);
}

TerminalNode::~TerminalNode() = default; // child nodes are deleted by QSGNode (OwnedByParent)

QSGGeometryNode *TerminalNode::glyphNode(int page)
{
    while (int(m_glyphs.size()) <= page) {
        auto *node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto *material = new QSGTextureMaterial;
        material->setFiltering(QSGTexture::Nearest);
        material->setFlag(QSGMaterial::Blending, true);
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
        insertChildNodeBefore(node, m_decorations);
        m_glyphs.push_back(node);
    }
    return m_glyphs[size_t(page)];
}

void TerminalNode::update(const TerminalFrame &frame, QQuickWindow *window)
{
    const terminal::TerminalModel *model = frame.model;
    const qreal dpr = frame.devicePixelRatio;
    const qreal cellW = frame.cellWidth;
    const qreal cellH = frame.cellHeight;
    m_cache.configure(frame.font, cellW, cellH, dpr);
    const terminal::TerminalTheme &theme = model->theme();
    const int cols = model->columns();
    const int lineCount = model->lineCount();
    const int screenTop = lineCount - model->rows();
    const int firstLine = frame.firstLine;
    const qreal offset = frame.firstLineOffset * cellH;
    const int visible = int(std::ceil((frame.size.height() + offset) / cellH)) + 1;
    const auto selection = frame.controller ? frame.controller->selection() : std::nullopt;
    const QList<terminal::TermHighlight> highlights =
        frame.controller ? frame.controller->highlights() : QList<terminal::TermHighlight>{};
    const bool cursorShown = frame.cursorShown && model->cursorVisible();
    const int cursorLine = screenTop + model->cursorRow();
    const int cursorCol = model->cursorColumn();
    const qreal lineWidth = std::round(qMax(1.0, frame.fontSize / 13) * dpr) / dpr;
    auto snap = [dpr](qreal v) { return std::round(v * dpr) / dpr; };

    std::vector<QSGGeometry::ColoredPoint2D> backgrounds;
    std::vector<QSGGeometry::ColoredPoint2D> overlay; // selection, drawn over the cell backgrounds
    std::vector<QSGGeometry::ColoredPoint2D> decorations;
    std::vector<std::vector<QSGGeometry::TexturedPoint2D>> glyphs;

    // What every row's geometry depends on besides its own content.
    Hasher frameKey;
    frameKey.add(quint64(qHash(frame.font.key())));
    frameKey.add(double(cellW));
    frameKey.add(double(cellH));
    frameKey.add(double(frame.padding));
    frameKey.add(double(dpr));
    frameKey.add(double(lineWidth));
    frameKey.add(quint64(cols));
    frameKey.add(quint64(qHashBits(&theme, sizeof theme)));
    if (frameKey.h != m_frameKey) {
        m_rows.clear();
        m_frameKey = frameKey.h;
    }
    std::optional<std::pair<qint64, qint64>> selectedLines;
    if (selection) {
        const terminal::TermSelection n = selection->normalized();
        selectedLines = std::pair{n.start.line, n.end.line};
    }

    std::unordered_map<quint64, Row> kept; // this frame's rows, kept for the next
    for (int attempt = 0; attempt < 2; ++attempt) {
        backgrounds.clear();
        overlay.clear();
        decorations.clear();
        glyphs.clear();
        kept.clear();
        m_laidOut = 0;
        if (attempt > 0)
            m_rows.clear(); // the glyph cache was reset: what was kept points at lost glyphs
        m_cache.clearResetFlag();
        const Argb ground = (theme.background & 0xFFFFFF) | (Argb(std::lround(frame.backgroundOpacity * 255)) << 24);
        ColorRects{backgrounds}.add(0, 0, frame.size.width(), frame.size.height(), ground);

        auto place = [&](const Row &row, qreal y, qreal h) {
            const auto dy = float(y);
            const auto height = float(h);
            if (row.height == height) {
                appendShifted(backgrounds, row.backgrounds, dy);
                appendShifted(overlay, row.overlay, dy);
                appendShifted(decorations, row.underlines, dy);
                appendShifted(decorations, row.strikes, dy);
            } else {
                appendStretched(backgrounds, row.backgrounds, row.height, height, dy);
                appendStretched(overlay, row.overlay, row.height, height, dy);
                appendShifted(decorations, row.underlines, dy + height - row.height);
                appendShifted(decorations, row.strikes, dy + float(snap(h / 2) - snap(row.height / 2.0)));
            }
            if (glyphs.size() < row.glyphs.size())
                glyphs.resize(row.glyphs.size());
            for (size_t page = 0; page < row.glyphs.size(); ++page)
                appendShifted(glyphs[page], row.glyphs[page], dy);
        };

        terminal::TermLine line;
        bool reset = false;
        for (int i = 0; i < visible && !reset; ++i) {
            const int bl = firstLine + i;
            if (bl < 0 || bl >= lineCount)
                break;
            const qint64 abs = model->lineNumber(bl);
            model->readLine(bl, line);
            const qreal y = snap(i * cellH - offset);
            const qreal h = snap((i + 1) * cellH - offset) - y;
            // Highlights on this line.
            QVarLengthArray<const terminal::TermHighlight *, 4> lineHighlights;
            for (const auto &hl : highlights) {
                if (abs >= hl.start.line && abs <= hl.end.line)
                    lineHighlights.append(&hl);
            }
            const bool keepable = lineHighlights.isEmpty()
                && !(selectedLines && abs >= selectedLines->first && abs <= selectedLines->second);
            const int cursorHere = cursorShown && bl == cursorLine ? cursorCol : -1;
            const quint64 key = keepable ? rowKey(line, cols, cursorHere) : 0;
            if (keepable) {
                if (auto it = kept.find(key); it != kept.end()) {
                    place(it->second, y, h);
                    continue;
                }
                if (auto it = m_rows.find(key); it != m_rows.end()) {
                    place(it->second, y, h);
                    kept.emplace(key, std::move(it->second));
                    m_rows.erase(it);
                    continue;
                }
            }
            ++m_laidOut;
            Row row;
            row.height = float(h);
            ColorRects rowBackgrounds{row.backgrounds};
            ColorRects rowOverlay{row.overlay};
            ColorRects rowUnderlines{row.underlines};
            ColorRects rowStrikes{row.strikes};
            const int n = qMin(cols, int(line.cells.size()));
            for (int col = 0; col < cols; ++col) {
                const bool hasCell = col < n;
                const TermCell cell = hasCell ? line.cells[size_t(col)] : TermCell{};
                if (cell.attrs & TermCell::Continuation)
                    continue;
                const int w = (cell.attrs & TermCell::Wide) ? 2 : 1;
                auto [fg, bg] = theme.cellColors(cell);
                for (const auto *hl : lineHighlights) {
                    const terminal::TermSelection range{hl->start, hl->end, terminal::SelectionMode::Stream};
                    if (range.contains(abs, col)) {
                        bg = hl->color;
                        fg = theme.searchHitForeground;
                    }
                }
                if (col == cursorHere) {
                    bg = theme.cursor;
                    fg = theme.background;
                }
                const qreal x = snap(frame.padding + col * cellW);
                const qreal cw = snap(frame.padding + (col + w) * cellW) - x;
                rowBackgrounds.add(x, 0, cw, h, bg);
                if (selection && selection->contains(abs, col))
                    rowOverlay.add(x, 0, cw, h, theme.selection);
                if (cell.ch != 0 && cell.ch != U' ') {
                    quint8 style = 0;
                    if (cell.attrs & TermCell::Bold)
                        style |= GlyphCache::Bold;
                    if (cell.attrs & TermCell::Italic)
                        style |= GlyphCache::Italic;
                    if (w == 2)
                        style |= GlyphCache::Wide;
                    const GlyphCache::Glyph g = (cell.attrs & TermCell::Combining)
                        ? m_cache.glyph(line.cellText(col), fg | 0xFF000000u, style)
                        : m_cache.glyph(cell.ch, fg | 0xFF000000u, style);
                    if (g.page < 0) {
                        reset = true;
                        break;
                    }
                    if (!g.ink.isEmpty()) {
                        if (int(row.glyphs.size()) <= g.page)
                            row.glyphs.resize(size_t(g.page) + 1);
                        addQuad(row.glyphs[size_t(g.page)], x + g.ink.x() / dpr, g.ink.y() / dpr, g.ink.width() / dpr,
                                g.ink.height() / dpr, g.texture);
                    }
                }
                if (cell.underline())
                    rowUnderlines.add(x, h - lineWidth - 1 / dpr, cw, lineWidth, fg);
                if (cell.attrs & TermCell::Strike)
                    rowStrikes.add(x, snap(h / 2), cw, lineWidth, fg);
            }
            if (reset)
                break;
            place(row, y, h);
            if (keepable)
                kept.emplace(key, std::move(row));
        }
        if (!reset && !m_cache.wasReset())
            break;
    }
    m_rows = std::move(kept);

    backgrounds.insert(backgrounds.end(), overlay.begin(), overlay.end());
    upload(m_background, backgrounds);
    upload(m_decorations, decorations);
    // Pages dropped by a reset of the cache lose their nodes (their textures are gone).
    while (int(m_glyphs.size()) > m_cache.pageCount()) {
        QSGGeometryNode *gone = m_glyphs.back();
        m_glyphs.pop_back();
        removeChildNode(gone);
        delete gone;
    }
    for (int page = 0; page < m_cache.pageCount(); ++page) {
        QSGGeometryNode *gn = glyphNode(page);
        static const std::vector<QSGGeometry::TexturedPoint2D> none;
        const auto &vertices = page < int(glyphs.size()) ? glyphs[size_t(page)] : none;
        auto *material = static_cast<QSGTextureMaterial *>(gn->material());
        QSGTexture *texture = m_cache.texture(page, window);
        if (material->texture() != texture) {
            material->setTexture(texture);
            gn->markDirty(QSGNode::DirtyMaterial);
        }
        upload(gn, vertices);
    }
}

} // namespace quenmar::ui
