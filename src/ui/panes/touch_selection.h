#pragma once

// Touch selection over a terminal view: a long press selects the word under the finger and
// a further move widens it word by word; two handles move the ends of a selection; a loupe
// magnifies what lies under the finger while it moves; a small menu offers Copy, Paste,
// "Open Link" and Select All. A finished selection that lies inside a web address on one row
// is snapped to the whole address.
//
// The rules are pure functions over a CellGrid (where the cells lie in the layer's
// coordinates); TouchSelection is the state machine that the view's layer feeds with pointer
// events and reads its handles, loupe and menu from. Everything is in the layer's logical
// pixels. UI thread only; timers come from the injected clock.

#include "core/async/clock.h"
#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <compare>
#include <functional>
#include <optional>
#include <utility>

namespace quenmar::ui {

// Where the cells of a terminal lie in the layer: column c of buffer line l has its top-left
// corner at (x0 + c * cellWidth, y0 + l * lineHeight).
struct CellGrid
{
    double x0 = 0;
    double y0 = 0;
    double cellWidth = 0;
    double lineHeight = 0;
    int columns = 0;
    QSizeF layer;

    bool valid() const;
    QPointF cellPoint(int line, int column) const;
    // The buffer line under a height (it may lie outside the buffer).
    int lineAt(double y) const;
    // The nearest column boundary to x, within 0..columns.
    int boundaryAt(double x) const;
    // The column under x, within 0..columns - 1.
    int columnAt(double x) const;
};

// A cell position: a buffer line and a column.
struct CellPos
{
    int line = 0;
    int column = 0;
    friend auto operator<=>(const CellPos &, const CellPos &) = default;
};

// The ends of a selection in the layer: the top-left corner of its first cell, the top-left
// corner of the cell just after its last one, and the line height.
struct SelectionGeometry
{
    QPointF start;
    QPointF end;
    double lineHeight = 0;
    friend bool operator==(const SelectionGeometry &, const SelectionGeometry &) = default;
};

// Nothing without a laid-out grid.
std::optional<SelectionGeometry> selectionGeometry(CellPos start, CellPos end, const CellGrid &grid);

// The touch targets of the two handles, kept inside the layer; an empty rectangle is left out.
struct HandleTargets
{
    QRectF start;
    QRectF end;
};
HandleTargets handleTargets(const SelectionGeometry &geometry, QSizeF layer);

enum class SelectionHandle { Start, End };

// A handle dragged to a cell boundary: the range it makes, or nothing when the handle stays (it
// would cross the other end, or it is where it was). The range is [start, end).
std::optional<std::pair<CellPos, CellPos>> movedRange(SelectionHandle handle, CellPos boundary, CellPos start,
                                                      CellPos end);

// The loupe: its focus (the finger's x, the middle of the row under the finger) and the top-left
// corner of its 108 x 46 box.
inline constexpr double kLoupeWidth = 108;
inline constexpr double kLoupeHeight = 46;
inline constexpr double kLoupeMagnification = 1.35;
QPointF loupeFocus(QPointF finger, const CellGrid &grid);
QPointF loupeOrigin(QPointF focus, double layerWidth);
// What the loupe magnifies: the part of the terminal around the focus that fills its box.
QRectF loupeSource(QPointF focus);

// Where the menu points: its horizontal middle and the heights above and below which it sits.
struct MenuAnchors
{
    double x = 0;
    double top = 0;
    double bottom = 0;
    friend bool operator==(const MenuAnchors &, const MenuAnchors &) = default;
};
MenuAnchors selectionMenuAnchors(const SelectionGeometry &geometry, QSizeF layer);
MenuAnchors pointMenuAnchors(QPointF point);
// The top-left corner of a menu of `size`: centred on the anchors' x, above the top anchor when it
// fits there, else below the lower one; kept inside the layer.
QPointF menuPlacement(const MenuAnchors &anchors, QSizeF size, QSizeF layer);

enum class MenuItem { Copy, Paste, OpenLink, SelectAll };
// In this order: Copy (a selection menu with a selection), Paste, "Open Link" (the selected text
// is a link), Select All.
QList<MenuItem> menuItems(bool selectionMenu, bool hasSelection, const QString &selectedText);
QString menuItemId(MenuItem item);
QString menuItemLabel(MenuItem item);

// A one-row selection [startColumn, endColumn) snapped to the web address it lies in: the
// address's columns, or nothing when there is none or it is the selection already. `columns`
// maps every position of `text` (and one past its end) to its screen column.
std::optional<std::pair<int, int>> snappedToLink(const QString &text, const std::vector<int> &columns, int startColumn,
                                                 int endColumn);

class TouchSelection final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionStateChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionStateChanged)
    Q_PROPERTY(int geometryTick READ geometryTick NOTIFY geometryChanged)
    Q_PROPERTY(bool geometryValid READ geometryValid NOTIFY geometryChanged)
    Q_PROPERTY(QPointF startPoint READ startPoint NOTIFY geometryChanged)
    Q_PROPERTY(QPointF endPoint READ endPoint NOTIFY geometryChanged)
    Q_PROPERTY(double lineHeight READ lineHeight NOTIFY geometryChanged)
    Q_PROPERTY(QRectF startTarget READ startTarget NOTIFY geometryChanged)
    Q_PROPERTY(QRectF endTarget READ endTarget NOTIFY geometryChanged)
    Q_PROPERTY(bool loupeShown READ loupeShown NOTIFY loupeChanged)
    Q_PROPERTY(QPointF loupeFocus READ loupeFocusPoint NOTIFY loupeChanged)
    Q_PROPERTY(QPointF loupeOrigin READ loupeOriginPoint NOTIFY loupeChanged)
    Q_PROPERTY(QRectF loupeSource READ loupeSourceRect NOTIFY loupeChanged)
    Q_PROPERTY(bool menuShown READ menuShown NOTIFY menuChanged)
    Q_PROPERTY(QStringList menuItems READ menuItemIds NOTIFY menuChanged)
    Q_PROPERTY(QStringList menuLabels READ menuItemLabels NOTIFY menuChanged)
    Q_PROPERTY(double menuX READ menuX NOTIFY menuChanged)
    Q_PROPERTY(double menuTop READ menuTop NOTIFY menuChanged)
    Q_PROPERTY(double menuBottom READ menuBottom NOTIFY menuChanged)

public:
    static constexpr std::chrono::milliseconds kLongPress{500};
    // A finger that went further than this from where it went down has moved.
    static constexpr double kSlop = 18;

    struct Host
    {
        std::function<CellGrid()> grid;
        std::function<void()> paste;
        std::function<void(const QUrl &)> openLink;
        std::function<void(const QString &)> copy;
    };

    TouchSelection(Clock &clock, Host host, QObject *parent = nullptr);
    ~TouchSelection() override;

    // The terminal's controller (its model comes with it); null detaches.
    void setController(terminal::TerminalController *controller);
    terminal::TerminalController *controller() const { return m_controller; }
    void setSeparators(const QString &separators);

    // --- pointers over the terminal (watched, never taken) ------------------------------
    Q_INVOKABLE void pointerDown(QPointF position);
    Q_INVOKABLE void pointerMove(QPointF position);
    Q_INVOKABLE void pointerUp(QPointF position);
    Q_INVOKABLE void pointerCancel();
    int pointers() const { return m_pointers; }
    // The terminal's scrollback scrolls (by a drag or otherwise).
    Q_INVOKABLE void scrollStarted();
    Q_INVOKABLE void scrollUpdated();
    Q_INVOKABLE void scrollEnded();
    // The cells moved in the layer (layout, font, scale).
    Q_INVOKABLE void layoutChanged();

    // --- handles (taken) -----------------------------------------------------------------
    // The handle whose target holds a point, if any.
    std::optional<SelectionHandle> handleAt(QPointF position) const;
    Q_INVOKABLE bool handleDown(int handle, QPointF position);
    Q_INVOKABLE void handleMove(QPointF position);
    Q_INVOKABLE void handleUp();
    std::optional<SelectionHandle> draggedHandle() const { return m_handle; }

    // --- menu ------------------------------------------------------------------------------
    Q_INVOKABLE void trigger(const QString &item);
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void openLink();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void hideMenu();
    Q_INVOKABLE QPointF menuPosition(double width, double height) const;
    // Opens the menu for the selection (nothing without geometry).
    void openSelectionMenu();
    bool menuIsPointMenu() const { return m_menuPoint.has_value(); }
    QList<MenuItem> currentMenu() const { return m_menuItems; }

    bool hasSelection() const { return m_hasSelection; }
    bool selecting() const { return m_widening; }
    int geometryTick() const { return m_tick; }
    std::optional<SelectionGeometry> geometry() const;
    bool geometryValid() const { return geometry().has_value(); }
    QPointF startPoint() const;
    QPointF endPoint() const;
    double lineHeight() const;
    QRectF startTarget() const;
    QRectF endTarget() const;
    bool loupeShown() const { return m_loupe.has_value(); }
    QPointF loupeFocusPoint() const { return m_loupe.value_or(QPointF()); }
    QPointF loupeOriginPoint() const;
    QRectF loupeSourceRect() const { return m_loupe ? loupeSource(*m_loupe) : QRectF(); }
    bool menuShown() const { return m_menuShown; }
    QStringList menuItemIds() const;
    QStringList menuItemLabels() const;
    double menuX() const { return m_anchors.x; }
    double menuTop() const { return m_anchors.top; }
    double menuBottom() const { return m_anchors.bottom; }

Q_SIGNALS:
    void selectionStateChanged();
    void geometryChanged();
    void loupeChanged();
    void menuChanged();

private:
    CellGrid grid() const;
    std::optional<std::pair<CellPos, CellPos>> normalizedRange() const;
    void select(CellPos from, CellPos to);
    void longPressed();
    void widenTo(QPointF position);
    std::optional<std::pair<int, int>> wordAt(CellPos cell) const;
    void finishSelection();
    void openPointMenu(QPointF point);
    void showMenu(MenuAnchors anchors, std::optional<QPointF> point);
    void setLoupe(std::optional<QPointF> focus);
    void onSelectionChanged();
    void onContentChanged();
    void followMenu();
    void tick();

    Clock &m_clock;
    Host m_host;
    QPointer<terminal::TerminalController> m_controller;
    QPointer<terminal::TerminalModel> m_model;
    QMetaObject::Connection m_selectionConnection;
    QMetaObject::Connection m_contentConnection;
    QSet<char32_t> m_separators;

    int m_pointers = 0;
    std::optional<QPointF> m_down;
    TimerHandle m_longPressTimer;
    bool m_longPressed = false;
    bool m_moved = false;
    std::optional<terminal::TermSelection> m_atDown;
    bool m_hasSelection = false;
    // A long press selected a word and the finger widens it.
    bool m_widening = false;
    CellPos m_wordStart;
    CellPos m_wordEnd;

    std::optional<SelectionHandle> m_handle;
    QPointF m_grab;
    std::optional<QPointF> m_loupe;

    bool m_menuShown = false;
    std::optional<QPointF> m_menuPoint;
    MenuAnchors m_anchors;
    QList<MenuItem> m_menuItems;
    QString m_menuText;
    std::optional<QUrl> m_menuLink;
    bool m_bringBack = false;
    TimerHandle m_followTimer;
    int m_tick = 0;
};

} // namespace quenmar::ui
