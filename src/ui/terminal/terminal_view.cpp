#include "ui/terminal/terminal_view.h"

#include "ui/logic/key_rules.h"

#include "ui/terminal/keyboard_owner.h"
#include "ui/terminal/terminal_node.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QSGTransformNode>

#include <cmath>

namespace quenmar::ui {

using terminal::TerminalModel;

QStringList TerminalView::defaultFontFamilies()
{
    return {QStringLiteral("JetBrainsMono"),
            QStringLiteral("JetBrains Mono"),
            QStringLiteral("Menlo"),
            QStringLiteral("Monaco"),
            QStringLiteral("Consolas"),
            QStringLiteral("Liberation Mono"),
            QStringLiteral("Courier New"),
            QStringLiteral("Noto Sans Mono CJK SC"),
            QStringLiteral("Noto Sans Mono CJK TC"),
            QStringLiteral("Noto Sans Mono CJK KR"),
            QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("Noto Sans Mono CJK HK"),
            QStringLiteral("Noto Color Emoji"),
            QStringLiteral("Noto Sans Symbols"),
            QStringLiteral("monospace"),
            QStringLiteral("sans-serif")};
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
    connect(&m_viewport, &terminal::TerminalViewport::positionChanged, this, [this] {
        Q_EMIT scrollChanged();
        scheduleFrame();
    });
    m_frameGiveUp.setSingleShot(true);
    m_frameGiveUp.setInterval(kFrameGiveUpMs);
    connect(&m_frameGiveUp, &QTimer::timeout, this, &TerminalView::framePresented);
    // Drawn scaled (a terminal at another screen's size), the glyphs are drawn again at the
    // size they show at.
    connect(this, &QQuickItem::scaleChanged, this, &TerminalView::scheduleFrame);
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
    m_modelConnections.append(connect(m_model, &TerminalModel::changed, this, &TerminalView::scheduleFrame));
    m_modelConnections.append(
        connect(m_model, &TerminalModel::altScreenChanged, this, &TerminalView::altScreenChanged));
    m_modelConnections.append(connect(m_model, &QObject::destroyed, this, [this] { setModel(nullptr); }));
    if (!m_controller || m_controller == m_ownController) {
        delete m_ownController;
        m_ownController = new terminal::TerminalController(m_model, this);
        setController(m_ownController);
    }
    m_viewport.setModel(m_model);
    fitModel();
    Q_EMIT modelChanged();
    Q_EMIT altScreenChanged();
    Q_EMIT scrollChanged();
    scheduleFrame();
}

void TerminalView::setController(terminal::TerminalController *controller)
{
    if (controller == m_controller)
        return;
    disconnect(m_selectionConnection);
    disconnect(m_highlightConnection);
    m_controller = controller;
    if (m_controller) {
        m_selectionConnection =
            connect(m_controller, &terminal::TerminalController::selectionChanged, this, &TerminalView::scheduleFrame);
        m_highlightConnection =
            connect(m_controller, &terminal::TerminalController::highlightsChanged, this, &TerminalView::scheduleFrame);
    }
    Q_EMIT controllerChanged();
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
    Q_EMIT fontChanged();
    Q_EMIT cellSizeChanged();
    Q_EMIT scrollChanged();
    fitModel();
    scheduleFrame();
}

void TerminalView::setHorizontalPadding(qreal padding)
{
    if (qFuzzyCompare(padding, m_padding))
        return;
    m_padding = padding;
    Q_EMIT paddingChanged();
    fitModel();
    scheduleFrame();
}

void TerminalView::setAutoResize(bool on)
{
    if (on == m_autoResize)
        return;
    m_autoResize = on;
    Q_EMIT autoResizeChanged();
    fitModel();
}

void TerminalView::setBackgroundOpacity(qreal opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (qFuzzyCompare(opacity, m_backgroundOpacity))
        return;
    m_backgroundOpacity = opacity;
    Q_EMIT backgroundOpacityChanged();
    scheduleFrame();
}

void TerminalView::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    if (m_model)
        m_model->setReadOnly(readOnly);
    Q_EMIT readOnlyChanged();
}

void TerminalView::setCursorWhenUnfocused(bool on)
{
    if (on == m_cursorWhenUnfocused)
        return;
    m_cursorWhenUnfocused = on;
    Q_EMIT cursorWhenUnfocusedChanged();
    scheduleFrame();
}

void TerminalView::setScrollByWheel(bool on)
{
    if (on == m_scrollByWheel)
        return;
    m_scrollByWheel = on;
    Q_EMIT scrollByWheelChanged();
}

void TerminalView::setWordSeparators(const QString &separators)
{
    m_separatorText = separators;
    m_separators.clear();
    m_separators.insert(0); // an empty cell
    for (char32_t c : separators.toUcs4())
        m_separators.insert(c);
    Q_EMIT wordSeparatorsChanged();
}

void TerminalView::setFingerSelects(bool on)
{
    if (on == m_fingerSelects)
        return;
    m_fingerSelects = on;
    Q_EMIT fingerSelectsChanged();
}

void TerminalView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    fitModel();
    Q_EMIT scrollChanged();
    scheduleFrame();
}

void TerminalView::fitModel()
{
    if (!m_model) {
        setModel(nullptr);
        return;
    }
    if (width() <= 0 || height() <= 0)
        return;
    const int cols = int(std::floor((width() - 2 * m_padding) / m_cellW));
    const int rows = int(std::floor(height() / m_cellH));
    if (cols != m_fitColumns || rows != m_fitRows) {
        m_fitColumns = cols;
        m_fitRows = rows;
        Q_EMIT fitChanged();
    }
    if (m_autoResize)
        m_model->resize(cols, rows);
}

void TerminalView::setPaneWheel(termpane::PaneWheel *wheel)
{
    if (wheel == m_paneWheel)
        return;
    disconnect(m_wheelConnection);
    m_paneWheel = wheel;
    if (wheel) {
        // The program's screen is what wheel reports act on: leave the scrollback first.
        m_wheelConnection = connect(wheel, &termpane::PaneWheel::wantsChanged, this, [this](bool wants) {
            if (wants)
                scrollToBottom();
        });
    }
    Q_EMIT paneWheelChanged();
}

bool TerminalView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the program gets win over the application's shortcuts (not while an overlay owns
        // the keyboard: the program gets nothing then).
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_model && !m_model->readOnly() && termpane::terminalClaimsKey(key->key(), key->modifiers())
            && !overlayOwnsKeyboard(this)) {
            event->accept();
            return true;
        }
    }
    return QQuickItem::event(event);
}

void TerminalView::scheduleFrame()
{
    if (window() != m_pacedWindow)
        followWindow(window()); // an item made with its parent gets no scene change of its own
    if (m_pacer.request())
        update(); // the scene graph draws at most once per frame, however often this is called
    else if (!m_frameGiveUp.isActive())
        m_frameGiveUp.start();
}

void TerminalView::framePresented()
{
    m_frameGiveUp.stop();
    if (m_pacer.presented())
        update();
}

void TerminalView::followWindow(QQuickWindow *window)
{
    disconnect(m_swapConnection);
    m_pacedWindow = window;
    // frameSwapped comes from the render thread; the view takes it on its own thread.
    if (window)
        m_swapConnection =
            connect(window, &QQuickWindow::frameSwapped, this, &TerminalView::framePresented, Qt::QueuedConnection);
    framePresented();
}

void TerminalView::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange)
        followWindow(value.window);
    QQuickItem::itemChange(change, value);
}

// --- Scrolling ------------------------------------------------------------------------

qreal TerminalView::maxContentY() const
{
    return m_viewport.maxTopLine() * m_cellH;
}

qreal TerminalView::contentHeight() const
{
    return m_model ? m_model->lineCount() * m_cellH : 0;
}

qreal TerminalView::contentY() const
{
    return m_viewport.topLine() * m_cellH;
}

void TerminalView::setContentY(qreal y)
{
    m_viewport.setTopLine(y / m_cellH);
}

void TerminalView::scrollToBottom()
{
    m_viewport.scrollToBottom();
}

void TerminalView::revealLine(int bufferLine)
{
    m_viewport.setTopLine(bufferLine);
}

QPoint TerminalView::cellAt(QPointF position, bool boundary) const
{
    if (!m_model)
        return {};
    const qreal x = (position.x() - m_padding) / m_cellW;
    const int cols = m_model->columns();
    const int col = boundary ? qBound(0, int(std::lround(x)), cols) : qBound(0, int(std::floor(x)), cols - 1);
    return {col, m_viewport.lineAt(position.y() / m_cellH)};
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
    // An open sheet, dialog, popover or menu owns the keyboard: what is typed there goes
    // nowhere near the program.
    if (overlayOwnsKeyboard(this)) {
        event->accept();
        return;
    }
    const auto mods = modifiersOf(event->modifiers());
    std::optional<TerminalModel::Key> key;
    auto keyMods = mods;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = TerminalModel::Key::Enter;
        break;
    case Qt::Key_Tab:
        key = TerminalModel::Key::Tab;
        break;
    case Qt::Key_Backtab:
        key = TerminalModel::Key::Tab;
        keyMods |= TerminalModel::Shift;
        break;
    case Qt::Key_Backspace:
        key = TerminalModel::Key::Backspace;
        break;
    case Qt::Key_Escape:
        key = TerminalModel::Key::Escape;
        break;
    case Qt::Key_Up:
        key = TerminalModel::Key::Up;
        break;
    case Qt::Key_Down:
        key = TerminalModel::Key::Down;
        break;
    case Qt::Key_Left:
        key = TerminalModel::Key::Left;
        break;
    case Qt::Key_Right:
        key = TerminalModel::Key::Right;
        break;
    case Qt::Key_Insert:
        key = TerminalModel::Key::Insert;
        break;
    case Qt::Key_Delete:
        key = TerminalModel::Key::Delete;
        break;
    case Qt::Key_Home:
        key = TerminalModel::Key::Home;
        break;
    case Qt::Key_End:
        key = TerminalModel::Key::End;
        break;
    case Qt::Key_PageUp:
        key = TerminalModel::Key::PageUp;
        break;
    case Qt::Key_PageDown:
        key = TerminalModel::Key::PageDown;
        break;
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
            c = (mods & TerminalModel::Shift) && !(mods & TerminalModel::Ctrl) ? char32_t(k)
                                                                               : char32_t(k - Qt::Key_A + 'a');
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
    if (m_model && !event->commitString().isEmpty() && !overlayOwnsKeyboard(this)
        && m_model->sendText(event->commitString()))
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

bool TerminalView::fromTouch(const QMouseEvent *event)
{
    const QPointingDevice *device = event->pointingDevice();
    return device && device->type() == QInputDevice::DeviceType::TouchScreen;
}

static std::optional<TerminalModel::MouseButton> programButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return TerminalModel::MouseButton::Left;
    case Qt::MiddleButton:
        return TerminalModel::MouseButton::Middle;
    case Qt::RightButton:
        return TerminalModel::MouseButton::Right;
    default:
        return std::nullopt;
    }
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    if (m_paneWheel)
        m_paneWheel->press();
    Q_EMIT pressed();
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
    if (event->button() != Qt::LeftButton || (!m_fingerSelects && fromTouch(event))) {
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
    if (!m_model || !m_controller || mouseToProgram(event) || event->button() != Qt::LeftButton
        || (!m_fingerSelects && fromTouch(event))) {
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
    if (m_paneWheel) {
        termpane::WheelInput in;
        in.angleDelta = event->angleDelta();
        in.pixelDelta = event->pixelDelta();
        in.inverted = event->inverted();
        in.timeMs = int64_t(event->timestamp());
        switch (event->phase()) {
        case Qt::ScrollBegin:
            in.phase = termpane::WheelInput::Phase::Begin;
            break;
        case Qt::ScrollUpdate:
            in.phase = termpane::WheelInput::Phase::Update;
            break;
        case Qt::ScrollEnd:
            in.phase = termpane::WheelInput::Phase::End;
            break;
        case Qt::ScrollMomentum:
            in.phase = termpane::WheelInput::Phase::Momentum;
            break;
        default:
            in.phase = termpane::WheelInput::Phase::None;
            break;
        }
        in.column = std::max(0, cellAt(event->position()).x());
        in.row = screenRowAt(event->position());
        m_paneWheel->setLineHeight(m_cellH);
        if (m_paneWheel->wheel(in)) {
            event->accept();
            return;
        }
    }
    const qreal dy =
        !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 3 * m_cellH;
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
    m_viewport.scrollBy(-dy / m_cellH);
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
    // The terminal's node sits under a transform that puts it on whole pixels of the window.
    auto *root = static_cast<QSGTransformNode *>(old);
    if (!root) {
        root = new QSGTransformNode;
        root->appendChildNode(new TerminalNode);
    }
    auto *node = static_cast<TerminalNode *>(root->firstChild());
    m_pacer.synced();
    if (!m_model || !window())
        return root;
    TerminalFrame frame;
    frame.model = m_model;
    frame.controller = m_controller;
    frame.firstLine = m_viewport.firstLine();
    frame.firstLineOffset = m_viewport.firstLineOffset();
    frame.size = size();
    frame.font = m_font;
    frame.fontSize = m_fontSize;
    frame.cellWidth = m_cellW;
    frame.cellHeight = m_cellH;
    frame.padding = m_padding;
    frame.backgroundOpacity = m_backgroundOpacity;
    // Pixels per unit as the terminal shows: the screen's ratio times the scale the view is drawn
    // at. Glyphs are rasterised for that, so a scaled-down terminal shows whole glyphs, not
    // glyphs drawn at full size and sampled down (which drops pixel rows).
    const qreal shown = mapRectToScene(QRectF(0, 0, 1, 1)).height();
    frame.devicePixelRatio = window()->effectiveDevicePixelRatio() * (shown > 0 ? shown : 1.0);
    frame.cursorShown = hasActiveFocus() || m_cursorWhenUnfocused;
    // The node lays glyphs out on whole device pixels of the view. A view that starts a fraction
    // of a pixel into the window (a grid cell half a pixel in) would have every glyph sampled
    // between two pixels: blurred, and fringed by its neighbours in the glyph cache. The node
    // moves back by that fraction.
    const QPointF at = mapToScene(QPointF(0, 0)) * window()->effectiveDevicePixelRatio();
    QMatrix4x4 toWholePixels;
    toWholePixels.translate(float((std::round(at.x()) - at.x()) / frame.devicePixelRatio),
                            float((std::round(at.y()) - at.y()) / frame.devicePixelRatio));
    if (root->matrix() != toWholePixels)
        root->setMatrix(toWholePixels);
    node->update(frame, window());
    // The model's writers may go on once the synchronisation is over (the UI thread waits now).
    QMetaObject::invokeMethod(m_model.data(), &terminal::TerminalModel::notifyDrawn, Qt::QueuedConnection);
    m_rowsLaidOut.store(node->rowsLaidOut(), std::memory_order_relaxed);
    return root;
}

} // namespace quenmar::ui
