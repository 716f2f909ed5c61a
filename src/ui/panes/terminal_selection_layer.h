#pragma once

// The touch selection layer over a terminal view. It watches the window's touches that start
// over it without taking them (the view and the screen's gestures see them as before), except
// those that start on a selection handle's target: those it takes for itself. What the touches
// mean is decided by its TouchSelection; QML draws the handles, the loupe and the menu from it.
// Copy puts the text on the system clipboard; Paste and "Open Link" go to the host through
// pasteRequested and openLinkRequested.

#include "ui/panes/touch_selection.h"
#include "ui/terminal/terminal_view.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quenmar::ui {

class TerminalSelectionLayer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The terminal view under the layer (a TerminalView; any other item is no view).
    Q_PROPERTY(QQuickItem *view READ viewItem WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(quenmar::ui::TouchSelection *selection READ selection CONSTANT)
    // The menu's box: touches that start on it are the menu's, not the terminal's.
    Q_PROPERTY(QQuickItem *menuItem READ menuItem WRITE setMenuItem NOTIFY menuItemChanged)

public:
    explicit TerminalSelectionLayer(QQuickItem *parent = nullptr);
    ~TerminalSelectionLayer() override;

    TerminalView *view() const { return m_view; }
    QQuickItem *viewItem() const { return m_view; }
    void setView(QQuickItem *item);
    TouchSelection *selection() const { return m_selection; }
    QQuickItem *menuItem() const { return m_menuItem; }
    void setMenuItem(QQuickItem *item);

    // Where the view's cells lie in this item.
    CellGrid grid() const;

Q_SIGNALS:
    void viewChanged();
    void menuItemChanged();
    void pasteRequested();
    void openLinkRequested(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void watchWindow(QQuickWindow *window);
    void bindController();
    bool onTouch(QTouchEvent *event);

    TouchSelection *m_selection;
    QPointer<TerminalView> m_view;
    QPointer<QQuickItem> m_menuItem;
    QPointer<QQuickWindow> m_window;
    QList<QMetaObject::Connection> m_viewConnections;
    // Touch points that went down over the terminal, and the one that holds a handle.
    QSet<int> m_watched;
    std::optional<int> m_handlePoint;
};

} // namespace quenmar::ui
