#include "ui/panes/terminal_selection_layer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QTouchEvent>

namespace quenmar::ui {

TerminalSelectionLayer::TerminalSelectionLayer(QQuickItem *parent) : QQuickItem(parent)
{
    TouchSelection::Host host;
    host.grid = [this] { return grid(); };
    host.paste = [this] { Q_EMIT pasteRequested(); };
    host.openLink = [this](const QUrl &url) { Q_EMIT openLinkRequested(url); };
    host.copy = [](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    m_selection = new TouchSelection(Clock::system(), std::move(host), this);
}

TerminalSelectionLayer::~TerminalSelectionLayer()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void TerminalSelectionLayer::setView(QQuickItem *item)
{
    auto *view = qobject_cast<TerminalView *>(item);
    if (view == m_view)
        return;
    for (const auto &c : m_viewConnections)
        disconnect(c);
    m_viewConnections.clear();
    m_view = view;
    if (m_view) {
        const auto moved = [this] { m_selection->layoutChanged(); };
        m_viewConnections << connect(m_view, &TerminalView::controllerChanged, this,
                                     &TerminalSelectionLayer::bindController)
                          << connect(m_view, &TerminalView::wordSeparatorsChanged, this,
                                     [this] { m_selection->setSeparators(m_view->wordSeparators()); })
                          << connect(m_view, &TerminalView::scrollChanged, this, moved)
                          << connect(m_view, &TerminalView::cellSizeChanged, this, moved)
                          << connect(m_view, &TerminalView::paddingChanged, this, moved)
                          << connect(m_view, &QQuickItem::xChanged, this, moved)
                          << connect(m_view, &QQuickItem::yChanged, this, moved)
                          << connect(m_view, &QQuickItem::scaleChanged, this, moved)
                          << connect(m_view, &QQuickItem::widthChanged, this, moved)
                          << connect(m_view, &QQuickItem::heightChanged, this, moved);
        m_selection->setSeparators(m_view->wordSeparators());
    }
    bindController();
    Q_EMIT viewChanged();
}

void TerminalSelectionLayer::bindController()
{
    m_selection->setController(m_view ? m_view->controller() : nullptr);
}

void TerminalSelectionLayer::setMenuItem(QQuickItem *item)
{
    if (item == m_menuItem)
        return;
    m_menuItem = item;
    Q_EMIT menuItemChanged();
}

CellGrid TerminalSelectionLayer::grid() const
{
    CellGrid g;
    if (!m_view || !m_view->model() || m_view->width() <= 0 || m_view->height() <= 0 || width() <= 0 || height() <= 0)
        return g;
    const QPointF origin = m_view->mapToItem(this, m_view->cellPosition(0, 0));
    const QPointF next = m_view->mapToItem(this, m_view->cellPosition(1, 1));
    g.x0 = origin.x();
    g.y0 = origin.y();
    g.cellWidth = next.x() - origin.x();
    g.lineHeight = next.y() - origin.y();
    g.columns = m_view->model()->columns();
    g.layer = size();
    return g;
}

void TerminalSelectionLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    m_selection->layoutChanged();
}

void TerminalSelectionLayer::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        watchWindow(data.window);
}

void TerminalSelectionLayer::watchWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    m_watched.clear();
    m_handlePoint.reset();
}

bool TerminalSelectionLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto *touch = static_cast<QTouchEvent *>(event);
            if (touch->pointingDevice() && touch->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen
                && onTouch(touch)) {
                // Taken: accepted, so that no mouse press is made up from it either.
                touch->accept();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QQuickItem::eventFilter(watched, event);
}

bool TerminalSelectionLayer::onTouch(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchCancel) {
        for (int i = 0; i < m_watched.size(); ++i)
            m_selection->pointerCancel();
        m_watched.clear();
        const bool handle = m_handlePoint.has_value();
        if (handle)
            m_selection->handleUp();
        m_handlePoint.reset();
        return handle;
    }
    bool allTaken = !event->points().isEmpty();
    for (const QEventPoint &point : event->points()) {
        const int id = point.id();
        const QPointF local = mapFromScene(point.scenePosition());
        bool taken = false;
        switch (point.state()) {
        case QEventPoint::State::Pressed: {
            if (!isVisible() || !isEnabled() || !contains(local))
                break;
            if (m_menuItem && m_menuItem->isVisible()
                && m_menuItem->contains(m_menuItem->mapFromScene(point.scenePosition())))
                break;
            const auto handle = m_handlePoint ? std::nullopt : m_selection->handleAt(local);
            if (handle && m_selection->handleDown(int(*handle), local)) {
                m_handlePoint = id;
                taken = true;
            } else {
                m_watched.insert(id);
                m_selection->pointerDown(local);
            }
            break;
        }
        case QEventPoint::State::Updated:
        case QEventPoint::State::Stationary:
            if (m_handlePoint == id) {
                if (point.state() == QEventPoint::State::Updated)
                    m_selection->handleMove(local);
                taken = true;
            } else if (m_watched.contains(id) && point.state() == QEventPoint::State::Updated) {
                m_selection->pointerMove(local);
            }
            break;
        case QEventPoint::State::Released:
            if (m_handlePoint == id) {
                m_handlePoint.reset();
                m_selection->handleUp();
                taken = true;
            } else if (m_watched.remove(id)) {
                m_selection->pointerUp(local);
            }
            break;
        default:
            break;
        }
        allTaken = allTaken && taken;
    }
    return allTaken;
}

} // namespace quenmar::ui
