#include "terminal/terminal_view.h"

#include "terminal/glyph_cache.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGVertexColorMaterial>

#include <cmath>
#include <vector>

namespace quenmar::ui {

using terminal::Argb;
using terminal::TermCell;
using terminal::TerminalModel;

namespace {

// The scene graph of one view: cell backgrounds (with selection and cursor), one node of
// glyph quads per glyph page, and the decorations (underline, strike-through) on top.
class TerminalNode final : public QSGNode
{
public:
    TerminalNode()
    {
        background = makeColorNode();
        decorations = makeColorNode();
        appendChildNode(background);
        appendChildNode(decorations);
    }

    static QSGGeometryNode *makeColorNode()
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

    QSGGeometryNode *glyphNode(int page)
    {
        while (int(glyphs.size()) <= page) {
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
            insertChildNodeBefore(node, decorations);
            glyphs.push_back(node);
        }
        return glyphs[size_t(page)];
    }

    QSGGeometryNode *background;
    QSGGeometryNode *decorations;
    std::vector<QSGGeometryNode *> glyphs;
    GlyphCache cache;
};

struct ColorRects
{
    std::vector<QSGGeometry::ColoredPoint2D> v;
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

QStringList TerminalView::defaultFontFamilies()
{
    return {QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono"), QStringLiteral("Menlo"),
            QStringLiteral("Monaco"), QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
            QStringLiteral("Courier New"), QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans Mono CJK TC"),
            QStringLiteral("Noto Sans Mono CJK KR"), QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("Noto Sans Mono CJK HK"), QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Sans Symbols"),
            QStringLiteral("monospace"), QStringLiteral("sans-serif")};
}

QString TerminalView::defaultWordSeparators()
{
    return QStringLiteral(" \t\"'`()[]{}<>,;\u2502\u2503|");
}

TerminalView::TerminalView(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setFlag(ItemIsFocusScope);
    setFlag(ItemAcceptsInputMethod);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton | Qt::RightButton);
    setCursor(Qt::IBeamCursor);
    m_families = defaultFontFamilies();
    setWordSeparators(defaultWordSeparators());
    updateFont();
}

TerminalView::~TerminalView() = default;

void TerminalView::setModel(TerminalModel *model)
{
    if (model == m_model && model)
        return;
    for (const auto &c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    if (!model) {
        if (!m_ownModel)
            m_ownModel = new TerminalModel(80, 24, 1000, this);
        model = m_ownModel;
    }
    m_model = model;
    m_model->setReadOnly(m_readOnly || m_model->readOnly());
    m_modelConnections.append(connect(m_model, &TerminalModel::changed, this, &TerminalView::onModelChanged));
    m_modelConnections.append(connect(m_model, &TerminalModel::altScreenChanged, this, &TerminalView::altScreenChanged));
    m_modelConnections.append(connect(m_model, &QObject::destroyed, this, [this] { setModel(nullptr); }));
    if (!m_controller || m_controller == m_ownController) {
        delete m_ownController;
        m_ownController = new terminal::TerminalController(m_model, this);
        setController(m_ownController);
    }
    m_follow = true;
    fitModel();
    emit modelChanged();
    emit altScreenChanged();
    onModelChanged();
}

void TerminalView::setController(terminal::TerminalController *controller)
{
    if (controller == m_controller)
        return;
    disconnect(m_selectionConnection);
    disconnect(m_highlightConnection);
    m_controller = controller;
    if (m_controller) {
        m_selectionConnection = connect(m_controller, &terminal::TerminalController::selectionChanged, this, &TerminalView::scheduleFrame);
        m_highlightConnection = connect(m_controller, &terminal::TerminalController::highlightsChanged, this, &TerminalView::scheduleFrame);
    }
    emit controllerChanged();
    scheduleFrame();
}

void TerminalView::setFontFamilies(const QStringList &families)
{
    if (families == m_families)
        return;
    m_families = families;
    updateFont();
}

void TerminalView::setFontSize(qreal size)
{
    if (qFuzzyCompare(size, m_fontSize) || size <= 0)
        return;
    m_fontSize = size;
    updateFont();
}

void TerminalView::updateFont()
{
    QFont font;
    font.setFamilies(m_families);
    font.setStyleHint(QFont::Monospace);
    // Sizes are logical pixels; a 96 dpi image (what glyphs are drawn into) maps 0.75 pt to 1 px.
    font.setPointSizeF(m_fontSize * 0.75);
    font.setKerning(false);
    m_font = font;
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    const QFontMetricsF metrics(font, &probe);
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    m_cellW = qMax(1.0, std::round(metrics.horizontalAdvance(QLatin1Char('M')) * dpr) / dpr);
    m_cellH = m_fontSize * 1.25;
    emit fontChanged();
    emit cellSizeChanged();
    emit scrollChanged();
    fitModel();
    scheduleFrame();
}

void TerminalView::setHorizontalPadding(qreal padding)
{
    if (qFuzzyCompare(padding, m_padding))
        return;
    m_padding = padding;
    emit paddingChanged();
    fitModel();
    scheduleFrame();
}

void TerminalView::setAutoResize(bool on)
{
    if (on == m_autoResize)
        return;
    m_autoResize = on;
    emit autoResizeChanged();
    fitModel();
}

void TerminalView::setBackgroundOpacity(qreal opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (qFuzzyCompare(opacity, m_backgroundOpacity))
        return;
    m_backgroundOpacity = opacity;
    emit backgroundOpacityChanged();
    scheduleFrame();
}

void TerminalView::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    if (m_model)
        m_model->setReadOnly(readOnly);
    emit readOnlyChanged();
}

void TerminalView::setCursorWhenUnfocused(bool on)
{
    if (on == m_cursorWhenUnfocused)
        return;
    m_cursorWhenUnfocused = on;
    emit cursorWhenUnfocusedChanged();
    scheduleFrame();
}

void TerminalView::setScrollByWheel(bool on)
{
    if (on == m_scrollByWheel)
        return;
    m_scrollByWheel = on;
    emit scrollByWheelChanged();
}

void TerminalView::setWordSeparators(const QString &separators)
{
    m_separatorText = separators;
    m_separators.clear();
    m_separators.insert(0); // an empty cell
    for (char32_t c : separators.toUcs4())
        m_separators.insert(c);
    emit wordSeparatorsChanged();
}

void TerminalView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    fitModel();
    emit scrollChanged();
    scheduleFrame();
}

void TerminalView::fitModel()
{
    if (!m_model) {
        setModel(nullptr);
        return;
    }
    if (!m_autoResize || width() <= 0 || height() <= 0)
        return;
    const int cols = int(std::floor((width() - 2 * m_padding) / m_cellW));
    const int rows = int(std::floor(height() / m_cellH));
    m_model->resize(cols, rows);
}

void TerminalView::onModelChanged()
{
    emit scrollChanged();
    scheduleFrame();
}

void TerminalView::scheduleFrame()
{
    update(); // the scene graph draws at most once per frame, however often this is called
}

// --- Scrolling ------------------------------------------------------------------------

qreal TerminalView::maxContentY() const
{
    if (!m_model)
        return 0;
    return qMax(0, m_model->lineCount() - m_model->rows()) * m_cellH;
}

qreal TerminalView::contentHeight() const
{
    return m_model ? m_model->lineCount() * m_cellH : 0;
}

qreal TerminalView::contentY() const
{
    if (!m_model)
        return 0;
    const int maxTop = qMax(0, m_model->lineCount() - m_model->rows());
    if (m_follow)
        return maxTop * m_cellH;
    const int line = m_model->bufferLine(m_anchorLine);
    const qreal top = line < 0 ? 0 : line + m_anchorFraction;
    return qBound(0.0, top, qreal(maxTop)) * m_cellH;
}

void TerminalView::setContentY(qreal y)
{
    if (!m_model)
        return;
    setTopLine(y / m_cellH);
}

void TerminalView::setTopLine(qreal top)
{
    const int maxTop = qMax(0, m_model->lineCount() - m_model->rows());
    top = qBound(0.0, top, qreal(maxTop));
    const bool follow = top >= maxTop - 1e-6;
    const qreal before = contentY();
    const bool followBefore = m_follow;
    m_follow = follow;
    if (!follow) {
        const int line = int(std::floor(top));
        m_anchorLine = m_model->lineNumber(line);
        m_anchorFraction = top - line;
    }
    if (!qFuzzyCompare(before + 1, contentY() + 1) || followBefore != m_follow) {
        emit scrollChanged();
        scheduleFrame();
    }
}

void TerminalView::scrollToBottom()
{
    if (m_follow)
        return;
    m_follow = true;
    emit scrollChanged();
    scheduleFrame();
}

void TerminalView::revealLine(int bufferLine)
{
    if (!m_model)
        return;
    setTopLine(bufferLine);
}

int TerminalView::topBufferLine() const
{
    return int(std::floor(contentY() / m_cellH + 1e-9));
}

qreal TerminalView::topFraction() const
{
    const qreal top = contentY() / m_cellH;
    return top - std::floor(top + 1e-9);
}

QPoint TerminalView::cellAt(QPointF position, bool boundary) const
{
    if (!m_model)
        return {};
    const qreal x = (position.x() - m_padding) / m_cellW;
    const int cols = m_model->columns();
    const int col = boundary ? qBound(0, int(std::lround(x)), cols) : qBound(0, int(std::floor(x)), cols - 1);
    const int line = int(std::floor(position.y() / m_cellH + contentY() / m_cellH + 1e-9));
    return {col, line};
}

int TerminalView::screenRowAt(QPointF position) const
{
    if (!m_model)
        return 0;
    const int line = cellAt(position).y();
    return qBound(0, line - (m_model->lineCount() - m_model->rows()), m_model->rows() - 1);
}

QPointF TerminalView::cellPosition(int bufferLine, int column) const
{
    return {m_padding + column * m_cellW, bufferLine * m_cellH - contentY()};
}

bool TerminalView::paste(const QString &text)
{
    if (!m_model || !m_model->paste(text))
        return false;
    scrollToBottom();
    return true;
}

QString TerminalView::selectedText() const
{
    return m_controller ? m_controller->selectedText() : QString();
}

// --- Input ----------------------------------------------------------------------------

TerminalModel::Modifiers TerminalView::modifiersOf(Qt::KeyboardModifiers m) const
{
    TerminalModel::Modifiers out;
    if (m & Qt::ShiftModifier)
        out |= TerminalModel::Shift;
    if (m & Qt::AltModifier)
        out |= TerminalModel::Alt;
    if (m & Qt::ControlModifier)
        out |= TerminalModel::Ctrl;
    return out;
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (!m_model || m_model->readOnly()) {
        event->ignore();
        return;
    }
    const auto mods = modifiersOf(event->modifiers());
    std::optional<TerminalModel::Key> key;
    auto keyMods = mods;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = TerminalModel::Key::Enter; break;
    case Qt::Key_Tab: key = TerminalModel::Key::Tab; break;
    case Qt::Key_Backtab:
        key = TerminalModel::Key::Tab;
        keyMods |= TerminalModel::Shift;
        break;
    case Qt::Key_Backspace: key = TerminalModel::Key::Backspace; break;
    case Qt::Key_Escape: key = TerminalModel::Key::Escape; break;
    case Qt::Key_Up: key = TerminalModel::Key::Up; break;
    case Qt::Key_Down: key = TerminalModel::Key::Down; break;
    case Qt::Key_Left: key = TerminalModel::Key::Left; break;
    case Qt::Key_Right: key = TerminalModel::Key::Right; break;
    case Qt::Key_Insert: key = TerminalModel::Key::Insert; break;
    case Qt::Key_Delete: key = TerminalModel::Key::Delete; break;
    case Qt::Key_Home: key = TerminalModel::Key::Home; break;
    case Qt::Key_End: key = TerminalModel::Key::End; break;
    case Qt::Key_PageUp: key = TerminalModel::Key::PageUp; break;
    case Qt::Key_PageDown: key = TerminalModel::Key::PageDown; break;
    default:
        if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F12)
            key = TerminalModel::Key(int(TerminalModel::Key::F1) + event->key() - Qt::Key_F1);
        break;
    }
    bool sent = false;
    if (key) {
        sent = m_model->sendKey(*key, keyMods);
    } else if (mods & (TerminalModel::Ctrl | TerminalModel::Alt)) {
        // Chords: take the key's own character, not the control character the platform made.
        char32_t c = 0;
        const int k = event->key();
        if (k >= Qt::Key_A && k <= Qt::Key_Z)
            c = (mods & TerminalModel::Shift) && !(mods & TerminalModel::Ctrl) ? char32_t(k) : char32_t(k - Qt::Key_A + 'a');
        else if (k == Qt::Key_Space)
            c = U' ';
        else if (k >= 0x20 && k < 0x7F)
            c = char32_t(k);
        else if (!event->text().isEmpty() && event->text().at(0).isPrint())
            c = event->text().toUcs4().value(0);
        if (c)
            sent = m_model->sendChar(c, mods);
    } else if (!event->text().isEmpty()) {
        sent = m_model->sendText(event->text());
    }
    if (sent) {
        scrollToBottom();
        event->accept();
    } else {
        event->ignore();
    }
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (m_model && !event->commitString().isEmpty() && m_model->sendText(event->commitString()))
        scrollToBottom();
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
    case Qt::ImCursorRectangle:
        if (m_model) {
            const QPointF p = cellPosition(m_model->screenRowLine(m_model->cursorRow()), m_model->cursorColumn());
            return QRectF(p, QSizeF(m_cellW, m_cellH));
        }
        return QRectF();
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

bool TerminalView::mouseToProgram(QMouseEvent *event) const
{
    return m_model && !m_model->readOnly() && m_model->mouseMode() != TerminalModel::MouseMode::None
           && !(event->modifiers() & Qt::ShiftModifier);
}

static std::optional<TerminalModel::MouseButton> programButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return TerminalModel::MouseButton::Left;
    case Qt::MiddleButton: return TerminalModel::MouseButton::Middle;
    case Qt::RightButton: return TerminalModel::MouseButton::Right;
    default: return std::nullopt;
    }
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    if (!m_model)
        return;
    if (mouseToProgram(event)) {
        if (auto b = programButton(event->button())) {
            const QPoint cell = cellAt(event->position());
            m_model->mouseInput(*b, TerminalModel::ButtonState::Down, cell.x(), screenRowAt(event->position()),
                                modifiersOf(event->modifiers()));
            m_programButton = event->button();
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint cell = cellAt(event->position(), true);
    m_selectFrom = m_controller ? m_controller->anchorAt(cell.y(), cell.x()) : terminal::TermAnchor{};
    m_selecting = true;
    if (m_controller)
        m_controller->clearSelection();
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_model)
        return;
    if (m_programButton != Qt::NoButton) {
        const QPoint cell = cellAt(event->position());
        m_model->mouseMove(cell.x(), screenRowAt(event->position()), modifiersOf(event->modifiers()));
        return;
    }
    if (!m_selecting || !m_controller)
        return;
    const QPoint cell = cellAt(event->position(), true);
    const auto to = m_controller->anchorAt(cell.y(), cell.x());
    if (to == m_selectFrom)
        m_controller->clearSelection();
    else
        m_controller->setSelection(m_selectFrom, to,
                                   (event->modifiers() & Qt::AltModifier) ? terminal::SelectionMode::Block
                                                                          : terminal::SelectionMode::Stream);
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_programButton != Qt::NoButton && m_model) {
        if (auto b = programButton(m_programButton)) {
            const QPoint cell = cellAt(event->position());
            m_model->mouseInput(*b, TerminalModel::ButtonState::Up, cell.x(), screenRowAt(event->position()),
                                modifiersOf(event->modifiers()));
        }
        m_programButton = Qt::NoButton;
        return;
    }
    m_selecting = false;
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_model || !m_controller || mouseToProgram(event) || event->button() != Qt::LeftButton) {
        QQuickItem::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint cell = cellAt(event->position());
    if (cell.y() >= 0 && cell.y() < m_model->lineCount())
        m_controller->selectWord(cell.y(), cell.x(), m_separators);
    m_selecting = false;
    event->accept();
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    if (!m_model) {
        event->ignore();
        return;
    }
    const qreal dy = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 3 * m_cellH;
    if (m_model->altScreen()) {
        // The program owns the alternate screen: the wheel becomes wheel reports, or arrow
        // keys for a program without mouse reporting.
        m_wheelRest += dy;
        const QPoint cell = cellAt(event->position());
        const int row = screenRowAt(event->position());
        while (std::abs(m_wheelRest) >= m_cellH) {
            const bool up = m_wheelRest > 0;
            m_wheelRest += up ? -m_cellH : m_cellH;
            if (!m_model->mouseInput(up ? TerminalModel::MouseButton::WheelUp : TerminalModel::MouseButton::WheelDown,
                                     TerminalModel::ButtonState::Down, cell.x(), row))
                m_model->sendKey(up ? TerminalModel::Key::Up : TerminalModel::Key::Down);
        }
        event->accept();
        return;
    }
    if (!m_scrollByWheel) {
        event->ignore();
        return;
    }
    setContentY(contentY() - dy);
    event->accept();
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    scheduleFrame();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    scheduleFrame();
}

// --- Drawing --------------------------------------------------------------------------

QSGNode *TerminalView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<TerminalNode *>(old);
    if (!node)
        node = new TerminalNode;
    if (!m_model || !window())
        return node;

    const qreal dpr = window()->effectiveDevicePixelRatio();
    node->cache.configure(m_font, m_cellW, m_cellH, dpr);
    const terminal::TerminalTheme &theme = m_model->theme();
    const int cols = m_model->columns();
    const int lineCount = m_model->lineCount();
    const int screenTop = lineCount - m_model->rows();
    const int firstLine = topBufferLine();
    const qreal offset = topFraction() * m_cellH;
    const int visible = int(std::ceil((height() + offset) / m_cellH)) + 1;
    const auto selection = m_controller ? m_controller->selection() : std::nullopt;
    const QList<terminal::TermHighlight> highlights = m_controller ? m_controller->highlights() : QList<terminal::TermHighlight>{};
    const bool cursorShown = m_model->cursorVisible() && (hasActiveFocus() || m_cursorWhenUnfocused);
    const int cursorLine = screenTop + m_model->cursorRow();
    const int cursorCol = m_model->cursorColumn();
    auto snap = [dpr](qreal v) { return std::round(v * dpr) / dpr; };

    ColorRects backgrounds;
    ColorRects overlay; // selection, drawn over the cell backgrounds
    ColorRects decorations;
    std::vector<std::vector<QSGGeometry::TexturedPoint2D>> glyphs;

    for (int attempt = 0; attempt < 2; ++attempt) {
        backgrounds.v.clear();
        overlay.v.clear();
        decorations.v.clear();
        glyphs.clear();
        node->cache.clearResetFlag();
        const Argb ground = (theme.background & 0xFFFFFF) | (Argb(std::lround(m_backgroundOpacity * 255)) << 24);
        backgrounds.add(0, 0, width(), height(), ground);

        terminal::TermLine line;
        bool reset = false;
        for (int i = 0; i < visible && !reset; ++i) {
            const int bl = firstLine + i;
            if (bl < 0 || bl >= lineCount)
                break;
            const qint64 abs = m_model->lineNumber(bl);
            m_model->readLine(bl, line);
            const qreal y = snap(i * m_cellH - offset);
            const qreal h = snap((i + 1) * m_cellH - offset) - y;
            // Highlights on this line.
            QVarLengthArray<const terminal::TermHighlight *, 4> lineHighlights;
            for (const auto &hl : highlights) {
                if (abs >= hl.start.line && abs <= hl.end.line)
                    lineHighlights.append(&hl);
            }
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
                const bool isCursor = cursorShown && bl == cursorLine && col == cursorCol;
                if (isCursor) {
                    bg = theme.cursor;
                    fg = theme.background;
                }
                const qreal x = snap(m_padding + col * m_cellW);
                const qreal cw = snap(m_padding + (col + w) * m_cellW) - x;
                backgrounds.add(x, y, cw, h, bg);
                if (selection && selection->contains(abs, col))
                    overlay.add(x, y, cw, h, theme.selection);
                if (cell.ch != 0 && cell.ch != U' ') {
                    quint8 style = 0;
                    if (cell.attrs & TermCell::Bold)
                        style |= GlyphCache::Bold;
                    if (cell.attrs & TermCell::Italic)
                        style |= GlyphCache::Italic;
                    if (w == 2)
                        style |= GlyphCache::Wide;
                    const GlyphCache::Glyph g = (cell.attrs & TermCell::Combining)
                                                    ? node->cache.glyph(line.cellText(col), fg | 0xFF000000u, style)
                                                    : node->cache.glyph(cell.ch, fg | 0xFF000000u, style);
                    if (g.page < 0) {
                        reset = true;
                        break;
                    }
                    if (int(glyphs.size()) <= g.page)
                        glyphs.resize(size_t(g.page) + 1);
                    addQuad(glyphs[size_t(g.page)], x, y, node->cache.slotWidth() * w / dpr,
                            node->cache.slotHeight() / dpr, g.texture);
                }
                if (cell.underline())
                    decorations.add(x, y + h - snap(qMax(1.0, m_fontSize / 13)) - 1 / dpr, cw, snap(qMax(1.0, m_fontSize / 13)), fg);
                if (cell.attrs & TermCell::Strike)
                    decorations.add(x, snap(y + h / 2), cw, snap(qMax(1.0, m_fontSize / 13)), fg);
            }
        }
        if (!reset && !node->cache.wasReset())
            break;
    }

    backgrounds.v.insert(backgrounds.v.end(), overlay.v.begin(), overlay.v.end());
    upload(node->background, backgrounds.v);
    upload(node->decorations, decorations.v);
    // Pages dropped by a reset of the cache lose their nodes (their textures are gone).
    while (int(node->glyphs.size()) > node->cache.pageCount()) {
        QSGGeometryNode *gone = node->glyphs.back();
        node->glyphs.pop_back();
        node->removeChildNode(gone);
        delete gone;
    }
    for (int page = 0; page < node->cache.pageCount(); ++page) {
        QSGGeometryNode *gn = node->glyphNode(page);
        static const std::vector<QSGGeometry::TexturedPoint2D> none;
        const auto &vertices = page < int(glyphs.size()) ? glyphs[size_t(page)] : none;
        auto *material = static_cast<QSGTextureMaterial *>(gn->material());
        QSGTexture *texture = node->cache.texture(page, window());
        if (material->texture() != texture) {
            material->setTexture(texture);
            gn->markDirty(QSGNode::DirtyMaterial);
        }
        upload(gn, vertices);
    }
    return node;
}

} // namespace quenmar::ui
