#include "ui/panes/touch_selection.h"

#include "core/termpane/input_rules.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace quenmar::ui {

using termpane::qzWordSeparators;
using termpane::selectionLink;
using termpane::urlSpanAt;

using terminal::SelectionMode;
using terminal::TermSelection;

namespace {

// The handles' touch targets reach this far beside an end, and this far beyond its line.
constexpr double kTargetHalfWidth = 22;
constexpr double kTargetReach = 28;

QRectF insideLayer(const QRectF &r, QSizeF layer)
{
    const QRectF kept = r.intersected(QRectF(QPointF(0, 0), layer));
    return kept.width() > 0 && kept.height() > 0 ? kept : QRectF();
}

} // namespace

// --- the grid -------------------------------------------------------------------------------

bool CellGrid::valid() const
{
    return cellWidth > 0 && lineHeight > 0 && columns > 0 && layer.width() > 0 && layer.height() > 0;
}

QPointF CellGrid::cellPoint(int line, int column) const
{
    return {x0 + column * cellWidth, y0 + line * lineHeight};
}

int CellGrid::lineAt(double y) const
{
    return lineHeight > 0 ? int(std::floor((y - y0) / lineHeight)) : 0;
}

int CellGrid::boundaryAt(double x) const
{
    if (cellWidth <= 0)
        return 0;
    return std::clamp(int(std::lround((x - x0) / cellWidth)), 0, columns);
}

int CellGrid::columnAt(double x) const
{
    if (cellWidth <= 0 || columns <= 0)
        return 0;
    return std::clamp(int(std::floor((x - x0) / cellWidth)), 0, columns - 1);
}

// --- rules ----------------------------------------------------------------------------------

std::optional<SelectionGeometry> selectionGeometry(CellPos start, CellPos end, const CellGrid &grid)
{
    if (!grid.valid())
        return std::nullopt;
    return SelectionGeometry{grid.cellPoint(start.line, start.column), grid.cellPoint(end.line, end.column),
                             grid.lineHeight};
}

HandleTargets handleTargets(const SelectionGeometry &g, QSizeF layer)
{
    const double h = g.lineHeight;
    QRectF start(QPointF(g.start.x() - kTargetHalfWidth, g.start.y() - kTargetReach),
                 QPointF(g.start.x() + kTargetHalfWidth, g.start.y() + h));
    QRectF end(QPointF(g.end.x() - kTargetHalfWidth, g.end.y()),
               QPointF(g.end.x() + kTargetHalfWidth, g.end.y() + h + kTargetReach));
    if (qFuzzyCompare(g.start.y() + 1, g.end.y() + 1) && std::abs(g.end.x() - g.start.x()) < 2 * kTargetHalfWidth) {
        const double middle = (g.start.x() + g.end.x()) / 2;
        start.setRight(middle);
        end.setLeft(middle);
    }
    return {insideLayer(start, layer), insideLayer(end, layer)};
}

std::optional<std::pair<CellPos, CellPos>> movedRange(SelectionHandle handle, CellPos boundary, CellPos start,
                                                      CellPos end)
{
    if (handle == SelectionHandle::Start) {
        if (boundary < end && boundary != start)
            return std::pair{boundary, end};
        return std::nullopt;
    }
    if (boundary > start && boundary != end)
        return std::pair{start, boundary};
    return std::nullopt;
}

QPointF loupeFocus(QPointF finger, const CellGrid &grid)
{
    return {finger.x(), grid.y0 + (grid.lineAt(finger.y()) + 0.5) * grid.lineHeight};
}

QPointF loupeOrigin(QPointF focus, double layerWidth)
{
    const double x = std::max(2.0, std::min(layerWidth - kLoupeWidth - 2, focus.x() - kLoupeWidth / 2));
    const double y = std::max(2.0, focus.y() - 67);
    return {x, y};
}

QRectF loupeSource(QPointF focus)
{
    const double w = kLoupeWidth / kLoupeMagnification;
    const double h = kLoupeHeight / kLoupeMagnification;
    return {focus.x() - w / 2, focus.y() - h / 2, w, h};
}

MenuAnchors selectionMenuAnchors(const SelectionGeometry &g, QSizeF layer)
{
    const bool oneRow = qFuzzyCompare(g.start.y() + 1, g.end.y() + 1);
    double x = oneRow ? (g.start.x() + g.end.x()) / 2 : layer.width() / 2;
    x = layer.width() >= 48 ? std::clamp(x, 24.0, layer.width() - 24) : layer.width() / 2;
    const double top = std::clamp(g.start.y() - 10, 0.0, layer.height());
    const double bottom = std::clamp(g.end.y() + g.lineHeight + 16, 0.0, layer.height());
    return {x, top, bottom};
}

MenuAnchors pointMenuAnchors(QPointF point)
{
    return {point.x(), point.y() - 14, point.y() + 24};
}

QPointF menuPlacement(const MenuAnchors &anchors, QSizeF size, QSizeF layer)
{
    const double x = std::max(0.0, std::min(layer.width() - size.width(), anchors.x - size.width() / 2));
    double y = anchors.top - size.height() >= 0 ? anchors.top - size.height() : anchors.bottom;
    y = std::max(0.0, std::min(layer.height() - size.height(), y));
    return {x, y};
}

QList<MenuItem> menuItems(bool selectionMenu, bool hasSelection, const QString &selectedText)
{
    QList<MenuItem> items;
    if (selectionMenu && hasSelection)
        items << MenuItem::Copy;
    items << MenuItem::Paste;
    if (selectionLink(selectedText))
        items << MenuItem::OpenLink;
    items << MenuItem::SelectAll;
    return items;
}

QString menuItemId(MenuItem item)
{
    switch (item) {
    case MenuItem::Copy:
        return QStringLiteral("copy");
    case MenuItem::Paste:
        return QStringLiteral("paste");
    case MenuItem::OpenLink:
        return QStringLiteral("open-link");
    case MenuItem::SelectAll:
        return QStringLiteral("select-all");
    }
    return {};
}

QString menuItemLabel(MenuItem item)
{
    switch (item) {
    case MenuItem::Copy:
        return QStringLiteral("Copy");
    case MenuItem::Paste:
        return QStringLiteral("Paste");
    case MenuItem::OpenLink:
        return QStringLiteral("Open Link");
    case MenuItem::SelectAll:
        return QStringLiteral("Select All");
    }
    return {};
}

std::optional<std::pair<int, int>> snappedToLink(const QString &text, const std::vector<int> &columns, int startColumn,
                                                 int endColumn)
{
    if (columns.size() != size_t(text.size()) + 1)
        return std::nullopt;
    // The first text position at or after a column (the text's end past its last character).
    const auto positionOf = [&](int column) {
        const auto it = std::lower_bound(columns.begin(), columns.end() - 1, column);
        return int(it - columns.begin());
    };
    const auto span = urlSpanAt(text, positionOf(startColumn), positionOf(endColumn));
    if (!span || span->first >= span->second)
        return std::nullopt;
    const std::pair<int, int> snapped{columns[size_t(span->first)], columns[size_t(span->second)]};
    if (snapped == std::pair{startColumn, endColumn})
        return std::nullopt;
    return snapped;
}

// --- the state machine ----------------------------------------------------------------------

TouchSelection::TouchSelection(Clock &clock, Host host, QObject *parent)
    : QObject(parent), m_clock(clock), m_host(std::move(host))
{
    setSeparators(qzWordSeparators());
}

TouchSelection::~TouchSelection() = default;

void TouchSelection::setController(terminal::TerminalController *controller)
{
    if (controller == m_controller)
        return;
    disconnect(m_selectionConnection);
    disconnect(m_contentConnection);
    m_controller = controller;
    m_model = controller ? controller->model() : nullptr;
    if (m_controller)
        m_selectionConnection = connect(m_controller, &terminal::TerminalController::selectionChanged, this,
                                        &TouchSelection::onSelectionChanged);
    if (m_model)
        m_contentConnection =
            connect(m_model, &terminal::TerminalModel::changed, this, &TouchSelection::onContentChanged);
    hideMenu();
    setLoupe(std::nullopt);
    m_widening = false;
    m_handle.reset();
    m_hasSelection = m_controller && m_controller->hasSelection();
    Q_EMIT selectionStateChanged();
    tick();
}

void TouchSelection::setSeparators(const QString &separators)
{
    m_separators.clear();
    m_separators.insert(0);
    for (char32_t c : separators.toUcs4())
        m_separators.insert(c);
}

CellGrid TouchSelection::grid() const
{
    return m_host.grid ? m_host.grid() : CellGrid{};
}

std::optional<std::pair<CellPos, CellPos>> TouchSelection::normalizedRange() const
{
    if (!m_controller || !m_model || !m_controller->selection())
        return std::nullopt;
    const TermSelection s = m_controller->selection()->normalized();
    const int startLine = m_model->bufferLine(s.start.line);
    const int endLine = m_model->bufferLine(s.end.line);
    if (startLine < 0 || endLine < 0)
        return std::nullopt;
    return std::pair{CellPos{startLine, s.start.column}, CellPos{endLine, s.end.column}};
}

void TouchSelection::select(CellPos from, CellPos to)
{
    if (!m_controller || !m_model)
        return;
    const int lines = m_model->lineCount();
    if (from.line < 0 || from.line >= lines || to.line < 0 || to.line >= lines)
        return;
    m_controller->setSelection(m_controller->anchorAt(from.line, from.column),
                               m_controller->anchorAt(to.line, to.column), SelectionMode::Stream);
}

std::optional<std::pair<int, int>> TouchSelection::wordAt(CellPos cell) const
{
    if (!m_model || !m_controller || cell.line < 0 || cell.line >= m_model->lineCount())
        return std::nullopt;
    const terminal::TermLine line = m_model->line(cell.line);
    char32_t ch = 0;
    if (cell.column >= 0 && size_t(cell.column) < line.cells.size()) {
        const auto &c = line.cells[size_t(cell.column)];
        ch = (c.attrs & terminal::TermCell::Continuation) && cell.column > 0 ? line.cells[size_t(cell.column - 1)].ch
                                                                             : c.ch;
    }
    if (m_separators.contains(ch))
        return std::nullopt;
    return m_controller->wordBounds(cell.line, cell.column, m_separators);
}

std::optional<SelectionGeometry> TouchSelection::geometry() const
{
    const auto range = normalizedRange();
    if (!range)
        return std::nullopt;
    return selectionGeometry(range->first, range->second, grid());
}

QPointF TouchSelection::startPoint() const
{
    const auto g = geometry();
    return g ? g->start : QPointF();
}

QPointF TouchSelection::endPoint() const
{
    const auto g = geometry();
    return g ? g->end : QPointF();
}

double TouchSelection::lineHeight() const
{
    const auto g = geometry();
    return g ? g->lineHeight : 0;
}

QRectF TouchSelection::startTarget() const
{
    const auto g = geometry();
    return g ? handleTargets(*g, grid().layer).start : QRectF();
}

QRectF TouchSelection::endTarget() const
{
    const auto g = geometry();
    return g ? handleTargets(*g, grid().layer).end : QRectF();
}

QPointF TouchSelection::loupeOriginPoint() const
{
    return m_loupe ? loupeOrigin(*m_loupe, grid().layer.width()) : QPointF();
}

QStringList TouchSelection::menuItemIds() const
{
    QStringList ids;
    for (MenuItem item : m_menuItems)
        ids << menuItemId(item);
    return ids;
}

QStringList TouchSelection::menuItemLabels() const
{
    QStringList labels;
    for (MenuItem item : m_menuItems)
        labels << menuItemLabel(item);
    return labels;
}

QPointF TouchSelection::menuPosition(double width, double height) const
{
    return menuPlacement(m_anchors, QSizeF(width, height), grid().layer);
}

void TouchSelection::tick()
{
    ++m_tick;
    Q_EMIT geometryChanged();
}

void TouchSelection::setLoupe(std::optional<QPointF> focus)
{
    if (focus == m_loupe)
        return;
    m_loupe = focus;
    Q_EMIT loupeChanged();
}

// --- pointers -------------------------------------------------------------------------------

void TouchSelection::pointerDown(QPointF position)
{
    m_pointers = std::min(10, m_pointers + 1);
    if (m_pointers > 1) {
        m_moved = true;
        return;
    }
    hideMenu();
    m_down = position;
    m_moved = false;
    m_longPressed = false;
    m_atDown = m_controller ? m_controller->selection() : std::nullopt;
    m_longPressTimer = m_clock.singleShot(kLongPress, [this] { longPressed(); });
}

void TouchSelection::longPressed()
{
    m_longPressed = true;
    if (m_moved || m_pointers != 1 || !m_down)
        return;
    const CellGrid g = grid();
    if (!g.valid())
        return;
    const CellPos cell{g.lineAt(m_down->y()), g.columnAt(m_down->x())};
    const auto word = wordAt(cell);
    if (!word)
        return;
    m_wordStart = {cell.line, word->first};
    m_wordEnd = {cell.line, word->second};
    select(m_wordStart, m_wordEnd);
    m_widening = true;
    Q_EMIT selectionStateChanged();
}

void TouchSelection::widenTo(QPointF position)
{
    const CellGrid g = grid();
    if (!g.valid() || !m_model)
        return;
    const CellPos cell{std::clamp(g.lineAt(position.y()), 0, m_model->lineCount() - 1), g.columnAt(position.x())};
    const auto word = wordAt(cell).value_or(std::pair{cell.column, cell.column + 1});
    select(std::min(m_wordStart, CellPos{cell.line, word.first}), std::max(m_wordEnd, CellPos{cell.line, word.second}));
}

void TouchSelection::pointerMove(QPointF position)
{
    if (!m_down)
        return;
    if (QLineF(*m_down, position).length() > kSlop)
        m_moved = true;
    if (m_pointers != 1)
        return;
    if (m_widening)
        widenTo(position);
    if (m_controller && m_controller->selection() && m_controller->selection() != m_atDown)
        setLoupe(loupeFocus(position, grid()));
}

void TouchSelection::pointerUp(QPointF)
{
    m_pointers = std::max(0, m_pointers - 1);
    if (m_pointers > 0)
        return;
    const bool longPressed = m_longPressed;
    const auto down = m_down;
    const bool moved = m_moved;
    const auto atDown = m_atDown;
    m_longPressTimer.reset();
    m_down.reset();
    setLoupe(std::nullopt);
    if (m_widening) {
        m_widening = false;
        Q_EMIT selectionStateChanged();
    }
    const auto now = m_controller ? m_controller->selection() : std::nullopt;
    if (now && now != atDown) {
        finishSelection();
    } else if (!now && !atDown && !moved && longPressed && down) {
        openPointMenu(*down);
    } else if (now && !moved && !longPressed && down && m_controller) {
        // A tap puts the selection away.
        m_controller->clearSelection();
    }
}

void TouchSelection::pointerCancel()
{
    m_pointers = std::max(0, m_pointers - 1);
    if (m_pointers > 0)
        return;
    m_longPressTimer.reset();
    m_down.reset();
    setLoupe(std::nullopt);
    if (m_widening) {
        m_widening = false;
        Q_EMIT selectionStateChanged();
    }
}

void TouchSelection::finishSelection()
{
    const auto range = normalizedRange();
    if (range && m_model && range->first.line == range->second.line) {
        const int line = range->first.line;
        std::vector<int> columns;
        const QString text = m_model->lineText(line, &columns);
        if (const auto span = snappedToLink(text, columns, range->first.column, range->second.column))
            select({line, span->first}, {line, span->second});
    }
    openSelectionMenu();
}

// --- scrolling and content ------------------------------------------------------------------

void TouchSelection::scrollStarted()
{
    // A finger that scrolls is no long press.
    if (m_down)
        m_moved = true;
    const bool selectionMenu = m_menuShown && !m_menuPoint;
    hideMenu();
    m_bringBack = selectionMenu;
}

void TouchSelection::scrollUpdated()
{
    tick();
}

void TouchSelection::scrollEnded()
{
    tick();
    if (m_bringBack && m_hasSelection) {
        m_bringBack = false;
        openSelectionMenu();
    }
}

void TouchSelection::layoutChanged()
{
    // Nothing is drawn from the geometry without a selection.
    if (m_hasSelection)
        tick();
}

void TouchSelection::onSelectionChanged()
{
    const bool now = m_controller && m_controller->hasSelection();
    if (m_hasSelection && !now) {
        hideMenu();
        setLoupe(std::nullopt);
    }
    if (now != m_hasSelection) {
        m_hasSelection = now;
        Q_EMIT selectionStateChanged();
    }
    tick();
}

void TouchSelection::onContentChanged()
{
    if (!m_hasSelection)
        return;
    tick();
    if (m_menuShown && !(m_followTimer && m_followTimer->isActive()))
        m_followTimer = m_clock.singleShot(std::chrono::milliseconds(16), [this] { followMenu(); });
}

void TouchSelection::followMenu()
{
    if (!m_menuShown || m_menuPoint)
        return;
    const auto g = geometry();
    if (!g) {
        hideMenu();
        return;
    }
    const MenuAnchors anchors = selectionMenuAnchors(*g, grid().layer);
    if (anchors.top != m_anchors.top) {
        m_anchors = anchors;
        Q_EMIT menuChanged();
    }
}

// --- handles --------------------------------------------------------------------------------

std::optional<SelectionHandle> TouchSelection::handleAt(QPointF position) const
{
    if (!m_hasSelection)
        return std::nullopt;
    const auto g = geometry();
    if (!g)
        return std::nullopt;
    const HandleTargets targets = handleTargets(*g, grid().layer);
    if (targets.start.contains(position))
        return SelectionHandle::Start;
    if (targets.end.contains(position))
        return SelectionHandle::End;
    return std::nullopt;
}

bool TouchSelection::handleDown(int handle, QPointF position)
{
    const auto g = geometry();
    if (!g || (handle != int(SelectionHandle::Start) && handle != int(SelectionHandle::End)))
        return false;
    hideMenu();
    m_handle = SelectionHandle(handle);
    const QPointF end = (*m_handle == SelectionHandle::Start ? g->start : g->end) + QPointF(0, g->lineHeight / 2);
    m_grab = position - end;
    setLoupe(end);
    return true;
}

void TouchSelection::handleMove(QPointF position)
{
    if (!m_handle)
        return;
    const CellGrid g = grid();
    const auto range = normalizedRange();
    if (!g.valid() || !range)
        return;
    const QPointF point = position - m_grab;
    const CellPos boundary{g.lineAt(point.y()), g.boundaryAt(point.x())};
    if (const auto moved = movedRange(*m_handle, boundary, range->first, range->second))
        select(moved->first, moved->second);
    setLoupe(loupeFocus(point, g));
}

void TouchSelection::handleUp()
{
    if (!m_handle)
        return;
    m_handle.reset();
    setLoupe(std::nullopt);
    if (m_hasSelection)
        openSelectionMenu();
}

// --- menu -----------------------------------------------------------------------------------

void TouchSelection::openSelectionMenu()
{
    const auto g = geometry();
    if (!g)
        return;
    showMenu(selectionMenuAnchors(*g, grid().layer), std::nullopt);
}

void TouchSelection::openPointMenu(QPointF point)
{
    if (!grid().valid())
        return;
    showMenu(pointMenuAnchors(point), point);
}

void TouchSelection::showMenu(MenuAnchors anchors, std::optional<QPointF> point)
{
    m_anchors = anchors;
    m_menuPoint = point;
    m_menuText = !point && m_controller ? m_controller->selectedText() : QString();
    m_menuLink = selectionLink(m_menuText);
    m_menuItems = menuItems(!point, m_hasSelection, m_menuText);
    m_menuShown = true;
    Q_EMIT menuChanged();
}

void TouchSelection::hideMenu()
{
    m_bringBack = false;
    if (!m_menuShown)
        return;
    m_menuShown = false;
    m_menuPoint.reset();
    m_followTimer.reset();
    Q_EMIT menuChanged();
}

void TouchSelection::trigger(const QString &item)
{
    if (!m_menuShown)
        return;
    for (MenuItem shown : m_menuItems) {
        if (menuItemId(shown) != item)
            continue;
        switch (shown) {
        case MenuItem::Copy:
            copy();
            break;
        case MenuItem::Paste:
            paste();
            break;
        case MenuItem::OpenLink:
            openLink();
            break;
        case MenuItem::SelectAll:
            selectAll();
            break;
        }
        return;
    }
}

void TouchSelection::copy()
{
    const QString text = m_menuText;
    hideMenu();
    if (m_controller)
        m_controller->clearSelection();
    if (!text.isEmpty() && m_host.copy)
        m_host.copy(text);
}

void TouchSelection::paste()
{
    hideMenu();
    if (m_controller)
        m_controller->clearSelection();
    if (m_host.paste)
        m_host.paste();
}

void TouchSelection::openLink()
{
    const auto link = m_menuLink;
    hideMenu();
    if (m_controller)
        m_controller->clearSelection();
    if (link && m_host.openLink)
        m_host.openLink(*link);
}

void TouchSelection::selectAll()
{
    if (!m_model)
        return;
    int last = m_model->lineCount() - 1;
    while (last > 0 && m_model->lineText(last).trimmed().isEmpty())
        --last;
    select({0, 0}, {std::max(0, last), m_model->columns()});
    openSelectionMenu();
}

} // namespace quenmar::ui
