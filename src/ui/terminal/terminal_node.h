#pragma once

// The scene graph of one terminal view: cell backgrounds (with the selection and the cursor),
// one node of glyph quads per page of the glyph cache, and the decorations (underline,
// strike-through) on top. Built and updated on the render thread while the GUI thread waits
// (QQuickItem::updatePaintNode), so it may read the model and the controller directly.
//
// Each row's geometry is kept from one frame to the next under a key of what the row shows
// (its cells and the cursor on it): a row that shows what a row showed in the frame
// before, at whatever place (output scrolls the lines up), is copied to its place instead of
// being laid out again, so a frame lays out only the rows whose content changed. Rows under
// the selection or a search highlight are laid out every frame; a change of font, size,
// theme or glyph cache drops what is kept.

#include "ui/terminal/glyph_cache.h"

#include <QFont>
#include <QSGGeometry>
#include <QSGNode>
#include <QSizeF>

#include <unordered_map>
#include <vector>

class QQuickWindow;
class QSGGeometryNode;

namespace quenmar::terminal {
class TerminalController;
class TerminalModel;
} // namespace quenmar::terminal

namespace quenmar::ui {

// What one frame of a terminal view shows and how it is laid out (logical pixels).
struct TerminalFrame
{
    const terminal::TerminalModel *model = nullptr;
    const terminal::TerminalController *controller = nullptr; // none: no selection, no highlights
    int firstLine = 0;                                        // the buffer line at the top
    qreal firstLineOffset = 0;                                // how much of it is scrolled past
    QSizeF size;                                              // of the view
    QFont font;
    qreal fontSize = 13;
    qreal cellWidth = 8;
    qreal cellHeight = 16.25;
    qreal padding = 10; // left and right
    qreal backgroundOpacity = 1;
    qreal devicePixelRatio = 1;
    bool cursorShown = false;
};

class TerminalNode final : public QSGNode
{
public:
    TerminalNode();
    ~TerminalNode() override;
    TerminalNode(const TerminalNode &) = delete;
    TerminalNode &operator=(const TerminalNode &) = delete;

    // Rebuilds the geometry for a frame; glyph textures are made for `window`.
    void update(const TerminalFrame &frame, QQuickWindow *window);

    // The rows laid out afresh in the last update (the others were copied).
    int rowsLaidOut() const { return m_laidOut; }

    // One row's geometry, with the row's top at 0, laid out `height` high. Rows differ in
    // height by a device pixel where the cell height is fractional: a row placed at another
    // height has its bottom edges and its lines moved to fit.
    struct Row
    {
        float height = 0;
        std::vector<QSGGeometry::ColoredPoint2D> backgrounds;          // cell rectangles, top 0 to bottom height
        std::vector<QSGGeometry::ColoredPoint2D> overlay;              // the same, for the selection
        std::vector<QSGGeometry::ColoredPoint2D> underlines;           // at the bottom
        std::vector<QSGGeometry::ColoredPoint2D> strikes;              // at the middle
        std::vector<std::vector<QSGGeometry::TexturedPoint2D>> glyphs; // by glyph page, at the top
    };

private:
    QSGGeometryNode *glyphNode(int page);

    QSGGeometryNode *m_background;
    QSGGeometryNode *m_decorations;
    std::vector<QSGGeometryNode *> m_glyphs;
    GlyphCache m_cache;
    std::unordered_map<quint64, Row> m_rows; // the last frame's rows by what they show
    quint64 m_frameKey = 0;
    int m_laidOut = 0;
};

} // namespace quenmar::ui
