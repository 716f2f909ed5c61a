#pragma once

#include "ui/kit/fleet_parts.h"
#include "ui/kit/qz_models.h"
#include "ui/kit/qz_theme.h"
#include "ui/logic/quenmar_router.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// Placed by the desktop console around its body: views inside open sessions, machines and
// the files dock through it instead of through the router.
class QzNavScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QQuickItem::QQuickItem;
    // The nearest scope above an item, or null. Reading it makes nothing depend on it.
    static QzNavScope *maybeOf(const QQuickItem *item);

Q_SIGNALS:
    // machine id, session id or empty, dock or empty.
    void open(const QString &machine, const QString &session, const QString &dock);
};

// The surface of the confirmation body: an input inside it reports each edit here, so the
// confirm button's enabled state follows the input.
class QzDialogBody : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QQuickItem::QQuickItem;

Q_SIGNALS:
    void dialogChanged();
};

// What a location goes to when no console scope is above a view: the application's router, set
// by its owner, who takes it back (setRouter(nullptr)) before it goes.
class QzKit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(int edition READ edition NOTIFY editionChanged)

public:
    explicit QzKit(QObject *parent = nullptr);
    static QzKit *instance();
    static QzKit *create(QQmlEngine *, QJSEngine *);

    Navigator *router() const { return m_router; }
    void setRouter(Navigator *router) { m_router = router; }
    bool reducedMotion() const;
    int edition() const;

    // Themes and tokens.
    Q_INVOKABLE quenmar::ui::QzThemeData *theme(int edition, bool dense, int ground) const;
    Q_INVOKABLE quenmar::ui::QzTokens *tokensFor(int ground, int edition) const;
    Q_INVOKABLE QColor alpha(const QColor &c, double opacity) const;
    // How text of a size in logical pixels is drawn (whole pixel size and scale).
    Q_INVOKABLE quenmar::ui::QzTextRender textRender(double size) const { return QzTextRender::of(size); }

    // Navigation.
    Q_INVOKABLE QString deskLocation(const QVariantMap &args) const;
    Q_INVOKABLE void qzOpenSession(QQuickItem *context, const QString &machine, const QString &session) const;
    Q_INVOKABLE void qzOpenMachine(QQuickItem *context, const QString &machine) const;
    Q_INVOKABLE void qzOpenFiles(QQuickItem *context, const QString &machine) const;
    // The back action of a page header when the page cannot be popped.
    Q_INVOKABLE void goHome() const;

    // Looks.
    Q_INVOKABLE quenmar::ui::QzButtonLook buttonLook(int kind, bool hovered, bool pressed, bool enabled,
                                                     quenmar::ui::QzTokens *tokens) const;
    Q_INVOKABLE QPointF popoverPlace(const QRectF &anchor, const QSizeF &panel, int align, bool above) const;
    // Top and width of a desktop sheet in a window.
    Q_INVOKABLE double deskSheetTop(double windowHeight) const;
    Q_INVOKABLE double deskSheetWidth(double windowWidth) const;
    Q_INVOKABLE QString countLabel(int count) const;
    // The word and mark of a session status (QzStatus) in a token set.
    Q_INVOKABLE quenmar::ui::QzStatusLook statusLook(int status, bool shell, quenmar::ui::QzTokens *tokens) const;

    // Segmented pickers: the segments of what a picker was given (QzSegment::listOf), and the
    // name a segment is announced as within a picker of the tip `whole`.
    Q_INVOKABLE QList<quenmar::ui::QzSegment> segments(const QVariantList &given) const;
    Q_INVOKABLE QString segmentName(const quenmar::ui::QzSegment &segment, const QString &whole) const;

    // Markdown-lite (the blocks of a text are an MdLiteModel's).
    Q_INVOKABLE QVariantList mdSpans(const QString &text, const quenmar::ui::QzTextStyle &style,
                                     quenmar::ui::QzTokens *tokens) const;
    // `sizeFactor` turns the spans' logical pixel sizes into the pixels of the text that shows
    // them (the text scale over the text's drawing scale, QzTextRender).
    Q_INVOKABLE QString mdRichText(const QString &text, const quenmar::ui::QzTextStyle &style,
                                   quenmar::ui::QzTokens *tokens, bool heading, double sizeFactor = 1.0) const;

    // Scrolls the nearest scrolling view around a focused text input so that its caret stands
    // QzFieldModel::kCaretMargin inside the view's edges (as far as the content allows).
    Q_INVOKABLE void revealCaret(QQuickItem *input) const;

    // Reports an edit of an input to the confirmation body around it.
    Q_INVOKABLE void dialogChanged(QQuickItem *input) const;

    // The toast model of a window, created on first use.
    Q_INVOKABLE quenmar::ui::QzToastModel *toastModel(QQuickItem *context);
    // Shows a four-second toast in the window of `context` (nothing without one), replacing the
    // one shown; the window's toast view (QzToastView) is made on the first.
    Q_INVOKABLE void showToast(QQuickItem *context, const QString &message);

Q_SIGNALS:
    void reducedMotionChanged();
    void editionChanged();

private:
    void go(const QString &location) const;
    void open(QQuickItem *context, const QString &machine, const QString &session, const QString &dock) const;

    Navigator *m_router = nullptr;
    QHash<QObject *, QPointer<QzToastModel>> m_toasts;
};

} // namespace quenmar::ui
