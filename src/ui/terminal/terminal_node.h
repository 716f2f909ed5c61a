#pragma once

// The scene graph of one terminal view: cell backgrounds (with the selection and the cursor),
// one node of glyph quads per page of the glyph cache, and the decorations (underline,
// strike-through) on top. Built and updated on the render thread while the GUI thread waits
// (QQuickItem::updatePaintNode), so it may read the model and the controller directly.

#include "ui/terminal/glyph_cache.h"

#include <QFont>
#include <QSGNode>
#include <QSizeF>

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
    int firstLine = 0;          // the buffer line at the top
    qreal firstLineOffset = 0;  // how much of it is scrolled past
    QSizeF size;                // of the view
    QFont font;
    qreal fontSize = 13;
    qreal cellWidth = 8;
    qreal cellHeight = 16.25;
    qreal padding = 10;         // left and right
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

private:
    QSGGeometryNode *glyphNode(int page);

    QSGGeometryNode *m_background;
    QSGGeometryNode *m_decorations;
    std::vector<QSGGeometryNode *> m_glyphs;
    GlyphCache m_cache;
};

} // namespace quenmar::ui
