#pragma once

#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"
#include "core/terminal/terminal_viewport.h"
#include "core/termpane/pane_wheel.h"
#include "ui/terminal/frame_pacer.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <atomic>

namespace quenmar::ui {

// The Qt Quick view of a terminal model: it paints what its TerminalViewport shows (through
// TerminalNode: a glyph cache, selection, highlights, a block cursor) and turns keyboard,
// mouse and wheel input into the model's input and the viewport's moves. Cells are
// fontSize x 1.25 high; the view keeps `horizontalPadding` free left and right. While
// `autoResize` is on it resizes the model to the columns and rows that fit.
class TerminalView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quenmar::terminal::TerminalModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(
        quenmar::terminal::TerminalController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QStringList fontFamilies READ fontFamilies WRITE setFontFamilies NOTIFY fontChanged)
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY fontChanged)
    Q_PROPERTY(qreal horizontalPadding READ horizontalPadding WRITE setHorizontalPadding NOTIFY paddingChanged)
    Q_PROPERTY(bool autoResize READ autoResize WRITE setAutoResize NOTIFY autoResizeChanged)
    Q_PROPERTY(
        qreal backgroundOpacity READ backgroundOpacity WRITE setBackgroundOpacity NOTIFY backgroundOpacityChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(bool cursorWhenUnfocused READ cursorWhenUnfocused WRITE setCursorWhenUnfocused NOTIFY
                   cursorWhenUnfocusedChanged)
    Q_PROPERTY(bool scrollByWheel READ scrollByWheel WRITE setScrollByWheel NOTIFY scrollByWheelChanged)
    Q_PROPERTY(QString wordSeparators READ wordSeparators WRITE setWordSeparators NOTIFY wordSeparatorsChanged)
    Q_PROPERTY(bool fingerSelects READ fingerSelects WRITE setFingerSelects NOTIFY fingerSelectsChanged)
    Q_PROPERTY(qreal cellWidth READ cellWidth NOTIFY cellSizeChanged)
    Q_PROPERTY(qreal cellHeight READ cellHeight NOTIFY cellSizeChanged)
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY scrollChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY scrollChanged)
    Q_PROPERTY(qreal maxContentY READ maxContentY NOTIFY scrollChanged)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY scrollChanged)
    Q_PROPERTY(bool altScreen READ altScreen NOTIFY altScreenChanged)
    Q_PROPERTY(quenmar::termpane::PaneWheel *paneWheel READ paneWheel WRITE setPaneWheel NOTIFY paneWheelChanged)
    Q_PROPERTY(int fitColumns READ fitColumns NOTIFY fitChanged)
    Q_PROPERTY(int fitRows READ fitRows NOTIFY fitChanged)

public:
    // The font families in order of preference, with their fallbacks.
    static QStringList defaultFontFamilies();
    // Word boundaries for double-click selection: paths, addresses and options stay one word.
    static QString defaultWordSeparators();

    explicit TerminalView(QQuickItem *parent = nullptr);
    ~TerminalView() override;

    terminal::TerminalModel *model() const { return m_model; }
    void setModel(terminal::TerminalModel *model);
    terminal::TerminalController *controller() const { return m_controller; }
    void setController(terminal::TerminalController *controller);

    QStringList fontFamilies() const { return m_families; }
    void setFontFamilies(const QStringList &families);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size);
    qreal horizontalPadding() const { return m_padding; }
    void setHorizontalPadding(qreal padding);
    bool autoResize() const { return m_autoResize; }
    void setAutoResize(bool on);
    qreal backgroundOpacity() const { return m_backgroundOpacity; }
    void setBackgroundOpacity(qreal opacity);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool cursorWhenUnfocused() const { return m_cursorWhenUnfocused; }
    void setCursorWhenUnfocused(bool on);
    bool scrollByWheel() const { return m_scrollByWheel; }
    void setScrollByWheel(bool on);
    QString wordSeparators() const { return m_separatorText; }
    void setWordSeparators(const QString &separators);
    // A finger drags a selection as the mouse does (on by default); off where a touch
    // selection layer lies over the view and selects by long press instead.
    bool fingerSelects() const { return m_fingerSelects; }
    void setFingerSelects(bool on);

    // Asked first for every wheel event; it takes the wheel while the program wants reports.
    termpane::PaneWheel *paneWheel() const { return m_paneWheel; }
    void setPaneWheel(termpane::PaneWheel *wheel);
    // The columns and rows that fit the view, whether or not it resizes the model.
    int fitColumns() const { return m_fitColumns; }
    int fitRows() const { return m_fitRows; }

    qreal cellWidth() const { return m_cellW; }
    qreal cellHeight() const { return m_cellH; }
    QFont font() const { return m_font; }

    // Scrolling over the buffer, in pixels of the viewport's lines: contentY 0 shows the first
    // buffer line at the top; maxContentY shows the screen. While at the bottom the view
    // follows new output (see TerminalViewport).
    qreal contentY() const;
    void setContentY(qreal y);
    qreal contentHeight() const;
    qreal maxContentY() const;
    bool atBottom() const { return m_viewport.following(); }
    Q_INVOKABLE void scrollToBottom();
    // Brings a buffer line into view (at the top when possible).
    Q_INVOKABLE void revealLine(int bufferLine);
    bool altScreen() const { return m_model && m_model->altScreen(); }

    // The cell under a point of the view: x = column (0..columns, rounded to the nearest
    // boundary when `boundary`), y = buffer line (may lie outside the buffer).
    Q_INVOKABLE QPoint cellAt(QPointF position, bool boundary = false) const;
    // The screen row of a point, clamped to the screen.
    Q_INVOKABLE int screenRowAt(QPointF position) const;
    // The top-left corner of a cell in view coordinates.
    Q_INVOKABLE QPointF cellPosition(int bufferLine, int column) const;

    Q_INVOKABLE bool paste(const QString &text);
    // The rows the last frame laid out afresh; the others were copied from the frame before.
    int rowsLaidOut() const { return m_rowsLaidOut.load(std::memory_order_relaxed); }
    Q_INVOKABLE QString selectedText() const;

Q_SIGNALS:
    void modelChanged();
    void controllerChanged();
    void fontChanged();
    void paddingChanged();
    void autoResizeChanged();
    void backgroundOpacityChanged();
    void readOnlyChanged();
    void cursorWhenUnfocusedChanged();
    void scrollByWheelChanged();
    void wordSeparatorsChanged();
    void fingerSelectsChanged();
    void cellSizeChanged();
    void scrollChanged();
    void altScreenChanged();
    void paneWheelChanged();
    // A mouse button went down on the view (before the view handles it).
    void pressed();
    void fitChanged();

protected:
    bool event(QEvent *event) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void updateFont();
    void fitModel();
    void scheduleFrame();
    void framePresented();
    void followWindow(QQuickWindow *window);
    bool mouseToProgram(QMouseEvent *event) const;
    // A mouse event Qt Quick made up from a touch.
    static bool fromTouch(const QMouseEvent *event);
    terminal::TerminalModel::Modifiers modifiersOf(Qt::KeyboardModifiers m) const;

    QPointer<termpane::PaneWheel> m_paneWheel;
    QMetaObject::Connection m_wheelConnection;
    int m_fitColumns = 0;
    int m_fitRows = 0;
    QPointer<terminal::TerminalModel> m_model;
    QPointer<terminal::TerminalController> m_controller;
    terminal::TerminalModel *m_ownModel = nullptr;
    terminal::TerminalController *m_ownController = nullptr;
    QList<QMetaObject::Connection> m_modelConnections;
    QMetaObject::Connection m_selectionConnection;
    QMetaObject::Connection m_highlightConnection;
    // Redraws wait for the end of the frame being rendered; a frame that never shows is given
    // up after kFrameGiveUpMs.
    static constexpr int kFrameGiveUpMs = 250;
    FramePacer m_pacer;
    std::atomic<int> m_rowsLaidOut{0}; // written on the render thread while this thread waits
    QTimer m_frameGiveUp;
    QMetaObject::Connection m_swapConnection;
    QPointer<QQuickWindow> m_pacedWindow;

    QStringList m_families;
    qreal m_fontSize = 13;
    QFont m_font;
    qreal m_cellW = 8;
    qreal m_cellH = 16.25;
    qreal m_padding = 10;
    bool m_autoResize = true;
    qreal m_backgroundOpacity = 1.0;
    bool m_readOnly = false;
    bool m_cursorWhenUnfocused = false;
    bool m_scrollByWheel = true;
    bool m_fingerSelects = true;
    QString m_separatorText;
    QSet<char32_t> m_separators;

    // Which lines show: following the screen, or anchored to a line.
    terminal::TerminalViewport m_viewport;
    // Wheel distance on the alternate screen not yet sent as a whole line.
    qreal m_wheelRest = 0;

    // Mouse selection.
    bool m_selecting = false;
    terminal::TermAnchor m_selectFrom;
    int m_clickCount = 0;
    Qt::MouseButton m_programButton = Qt::NoButton;
};

} // namespace quenmar::ui
