#pragma once

#include "ui/kit/qz_tokens.h"
#include "ui/view_model/keyed_list_model.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// One row of an action menu or sheet: what it does (the id a choice closes the sheet with),
// what it says, its icon, and whether it destroys something.
class QzMenuRow
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(bool danger MEMBER danger CONSTANT)

public:
    QString id;
    QString label;
    QString icon;
    bool danger = false;

    friend bool operator==(const QzMenuRow &, const QzMenuRow &) = default;
};

// One segment of a segmented picker: the value a tap on it chooses, its label, its own tip, and
// the icon it shows instead of its label (empty for none).
class QzSegment
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QVariant value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)

public:
    QVariant value;
    QString label;
    QString tooltip;
    QString icon;

    // What the segment is announced as: its label, else its own tip, else the picker's tip
    // `whole`, else its value as text.
    QString name(const QString &whole) const;

    // The segments of a picker from what it was given, one for each element in order: a
    // QzSegment as it is, or a map of "value", "label", "tooltip" and "icon" (missing ones
    // empty), as a list written in QML gives them.
    static QList<QzSegment> listOf(const QVariantList &given);

    friend bool operator==(const QzSegment &, const QzSegment &) = default;
};

// The blocks of a lightly formatted text (parseMdLite) as rows keyed by their place, with the
// roles code (a fenced code block), heading and text. A text that grows at its end, as an
// agent's reply does while it arrives, changes its last block in place and adds the new ones
// after it: the blocks already shown keep their views.
class MdLiteModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(quenmar::ui::KeyedListModel *blocks READ blocks CONSTANT)

public:
    explicit MdLiteModel(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    KeyedListModel *blocks() const { return m_blocks; }

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    KeyedListModel *m_blocks;
};

// Hover and press of a clickable control. Hover shows only while the pointer is over a
// control that has a tap action; leaving does not end a press, releasing or cancelling does.
class QzHoverModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool tappable READ tappable WRITE setTappable NOTIFY changed)
    Q_PROPERTY(bool inside READ inside NOTIFY changed)
    Q_PROPERTY(bool hovered READ hovered NOTIFY changed)
    Q_PROPERTY(bool pressed READ pressed NOTIFY changed)
    Q_PROPERTY(bool handCursor READ tappable NOTIFY changed)

public:
    using QObject::QObject;
    bool tappable() const { return m_tappable; }
    void setTappable(bool tappable);
    bool inside() const { return m_inside; }
    bool hovered() const { return m_inside && m_tappable; }
    bool pressed() const { return m_pressed; }

    Q_INVOKABLE void enter();
    Q_INVOKABLE void exit();
    Q_INVOKABLE void press();
    Q_INVOKABLE void release();
    Q_INVOKABLE void cancel() { release(); }

Q_SIGNALS:
    void changed();

private:
    bool m_tappable = false;
    bool m_inside = false;
    bool m_pressed = false;
};

// The colours of a desktop button for its kind and state.
class QzButtonLook
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor ink MEMBER ink CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(double opacity MEMBER opacity CONSTANT)

public:
    enum QzButtonKind { Normal, Primary, Ghost, Destructive };
    Q_ENUM(QzButtonKind)

    QColor fill = Qt::transparent;
    QColor ink;
    QColor border = Qt::transparent;
    double opacity = 1.0;

    static QzButtonLook of(QzButtonKind kind, bool hovered, bool pressed, bool enabled, const QzTokens &t);
};

// Open state and placement of an anchored popover menu.
class QzPopoverState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    // Left and Right line the panel up with that edge of the anchor, below or above it;
    // Beside puts it 6 right of the anchor, level with its bottom (above) or top edge.
    enum QzMenuAlign { Left, Right, Beside };
    Q_ENUM(QzMenuAlign)

    using QObject::QObject;
    bool isOpen() const { return m_open; }
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void close();

    // Where the panel's top-left corner goes for an anchor rectangle: 6 below the anchor's
    // bottom edge (or 6 above its top edge), lined up with its left or right edge.
    Q_INVOKABLE static QPointF place(const QRectF &anchor, const QSizeF &panel, int align, bool above);

Q_SIGNALS:
    void openChanged();

private:
    bool m_open = false;
};

// The confirm button of a confirmation: enabled while the predicate allows, and given the
// keyboard focus when the sheet shows, except for destructive confirmations, where a stray
// Enter must not confirm.
class QzConfirmModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString confirmLabel READ confirmLabel WRITE setConfirmLabel NOTIFY changed)
    Q_PROPERTY(bool danger READ danger WRITE setDanger NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm WRITE setCanConfirm NOTIFY changed)
    Q_PROPERTY(bool destructive READ destructive NOTIFY changed)
    Q_PROPERTY(bool focusConfirm READ focusConfirm NOTIFY changed)

public:
    using QObject::QObject;
    QString confirmLabel() const { return m_label; }
    void setConfirmLabel(const QString &label);
    bool danger() const { return m_danger; }
    void setDanger(bool danger);
    bool canConfirm() const { return m_canConfirm; }
    void setCanConfirm(bool can);
    bool destructive() const { return m_danger || isDestructiveLabel(m_label); }
    bool focusConfirm() const { return !destructive(); }

    static bool isDestructiveLabel(const QString &label);

Q_SIGNALS:
    void changed();

private:
    QString m_label;
    bool m_danger = false;
    bool m_canConfirm = true;
};

// The one toast of a window: a new message replaces the shown one at once and stays for four
// seconds.
class QzToastModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    static constexpr int kShowMs = 4000;
    explicit QzToastModel(QObject *parent = nullptr);
    QString message() const { return m_message; }
    bool showing() const { return m_showing; }
    int serial() const { return m_serial; }
    const QTimer &timer() const { return m_timer; }

    Q_INVOKABLE void show(const QString &message);
    Q_INVOKABLE void hide();

Q_SIGNALS:
    void changed();

private:
    QString m_message;
    bool m_showing = false;
    int m_serial = 0;
    QTimer m_timer;
};

// The input side of a form field: the input-method hints that its keyboard type, monospace and
// obscured flags and autofill hints ask for, the label of the keyboard's action key for its
// input action, and what Enter does to the keyboard focus after the field is submitted.
class QzFieldModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int keyboardType READ keyboardType WRITE setKeyboardType NOTIFY changed)
    Q_PROPERTY(bool mono READ mono WRITE setMono NOTIFY changed)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY changed)
    Q_PROPERTY(QStringList autofillHints READ autofillHints WRITE setAutofillHints NOTIFY changed)
    Q_PROPERTY(int inputAction READ inputAction WRITE setInputAction NOTIFY changed)
    Q_PROPERTY(int inputMethodHints READ inputMethodHints NOTIFY changed)
    Q_PROPERTY(int enterKeyType READ enterKeyType NOTIFY changed)
    Q_PROPERTY(bool focusNextOnSubmit READ focusNextOnSubmit NOTIFY changed)

public:
    // What the keyboard's action key does; `Unspecified` leaves it to the platform.
    enum InputAction { Unspecified, Next, Done, Go, Search, Send };
    Q_ENUM(InputAction)

    using QObject::QObject;
    int keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int hints);
    bool mono() const { return m_mono; }
    void setMono(bool mono);
    bool obscure() const { return m_obscure; }
    void setObscure(bool obscure);
    QStringList autofillHints() const { return m_autofill; }
    void setAutofillHints(const QStringList &hints);
    int inputAction() const { return m_action; }
    void setInputAction(int action);

    int inputMethodHints() const { return static_cast<int>(hintsFor(m_keyboardType, m_mono, m_obscure, m_autofill)); }
    int enterKeyType() const { return static_cast<int>(enterKeyFor(static_cast<InputAction>(m_action))); }
    // The next-field action moves the keyboard focus on once the field is submitted.
    bool focusNextOnSubmit() const { return m_action == Next; }

    // The hints of a field. Autofill hints the kit knows ("username", "email", "password",
    // "newPassword") add what that kind of entry needs; others add nothing.
    static Qt::InputMethodHints hintsFor(int keyboardType, bool mono, bool obscure, const QStringList &autofill);
    static Qt::InputMethodHints autofillHintsFor(const QStringList &autofill);
    static Qt::EnterKeyType enterKeyFor(InputAction action);

    // The space kept between a focused field's caret and the edges of the view that scrolls it.
    static constexpr double kCaretMargin = 20;
    // Where a scrolling view's content should stand, along one axis, so that the span from
    // `targetStart` to `targetEnd` (content coordinates) lies `margin` inside the viewport,
    // moving as little as possible. `position` is the current content position, `viewport` the
    // view's extent, and the content spans `contentStart` .. `contentStart + contentExtent`;
    // the answer never scrolls past either end. A span that cannot fit with its margins keeps
    // its start in view.
    static double revealPosition(double position, double viewport, double contentStart, double contentExtent,
                                 double targetStart, double targetEnd, double margin);

Q_SIGNALS:
    void changed();

private:
    int m_keyboardType = Qt::ImhNone;
    bool m_mono = false;
    bool m_obscure = false;
    QStringList m_autofill;
    int m_action = Unspecified;
};

// The copy action of a monospace panel: puts the text on the clipboard and reads "Copied"
// for 1500 ms after the latest copy.
class QzCopyModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)

public:
    static constexpr int kResetMs = 1500;
    explicit QzCopyModel(QObject *parent = nullptr);
    bool copied() const { return m_copied; }
    const QTimer &timer() const { return m_timer; }

    Q_INVOKABLE void copy(const QString &text);
    void reset();

Q_SIGNALS:
    void copiedChanged();

private:
    bool m_copied = false;
    QTimer m_timer;
};

} // namespace quenmar::ui
