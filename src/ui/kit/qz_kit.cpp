#include "ui/kit/qz_kit.h"

#include "core/ui_logic/desk_location.h"
#include "core/ui_logic/md_lite.h"
#include "ui/kit/qz_appearance.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace quenmar::ui {

QzNavScope *QzNavScope::maybeOf(const QQuickItem *item)
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (auto *scope = qobject_cast<QzNavScope *>(p))
            return scope;
    }
    return nullptr;
}

QzKit::QzKit(QObject *parent) : QObject(parent)
{
    auto *appearance = QzAppearance::instance();
    connect(appearance, &QzAppearance::reducedMotionChanged, this, &QzKit::reducedMotionChanged);
    connect(appearance, &QzAppearance::editionChanged, this, &QzKit::editionChanged);
}

QzKit *QzKit::instance()
{
    static QzKit *kit = new QzKit;
    return kit;
}

QzKit *QzKit::create(QQmlEngine *, QJSEngine *)
{
    QzKit *kit = instance();
    QQmlEngine::setObjectOwnership(kit, QQmlEngine::CppOwnership);
    return kit;
}

void QzKit::setRouter(QObject *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

bool QzKit::reducedMotion() const
{
    return QzAppearance::instance()->reducedMotion();
}

int QzKit::edition() const
{
    return QzAppearance::instance()->editionValue();
}

QzThemeData *QzKit::theme(int edition, bool dense, int ground) const
{
    auto *t = const_cast<QzThemeData *>(quenmarTheme(static_cast<QzEdition>(edition), dense, static_cast<QzGround>(ground)));
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

QzTokens *QzKit::tokensFor(int ground, int edition) const
{
    auto *t = const_cast<QzTokens *>(QzTokens::forField(static_cast<QzGround>(ground), static_cast<QzEdition>(edition)));
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

QColor QzKit::alpha(const QColor &c, double opacity) const
{
    QColor out = c;
    out.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return out;
}

QString QzKit::deskLocation(const QVariantMap &args) const
{
    const auto text = [&](const char *key) -> std::optional<QString> {
        const QVariant v = args.value(QString::fromLatin1(key));
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toString();
    };
    return quenmar::deskLocation(DeskTarget{text("machine"), text("session"), text("place"), text("dock")});
}

void QzKit::qzGoRoute(QObject *router, const QString &location) const
{
    if (router)
        QMetaObject::invokeMethod(router, "go", Q_ARG(QString, location));
}

void QzKit::go(const QString &location) const
{
    qzGoRoute(m_router, location);
}

void QzKit::goHome() const
{
    go(QStringLiteral("/machines"));
}

void QzKit::open(QQuickItem *context, const QString &machine, const QString &session, const QString &dock) const
{
    if (QzNavScope *scope = QzNavScope::maybeOf(context)) {
        Q_EMIT scope->open(machine, session, dock);
        return;
    }
    DeskTarget target;
    target.machine = machine;
    if (!session.isEmpty())
        target.session = session;
    if (!dock.isEmpty())
        target.dock = dock;
    go(quenmar::deskLocation(target));
}

void QzKit::qzOpenSession(QQuickItem *context, const QString &machine, const QString &session) const
{
    open(context, machine, session, QString());
}

void QzKit::qzOpenMachine(QQuickItem *context, const QString &machine) const
{
    open(context, machine, QString(), QString());
}

void QzKit::qzOpenFiles(QQuickItem *context, const QString &machine) const
{
    open(context, machine, QString(), QStringLiteral("files"));
}

QzButtonLook QzKit::buttonLook(int kind, bool hovered, bool pressed, bool enabled, QzTokens *tokens) const
{
    return QzButtonLook::of(static_cast<QzButtonLook::QzButtonKind>(kind), hovered, pressed, enabled,
                            tokens ? *tokens : *QzTokens::light());
}

QPointF QzKit::popoverPlace(const QRectF &anchor, const QSizeF &panel, int align, bool above) const
{
    return QzPopoverState::place(anchor, panel, align, above);
}

double QzKit::deskSheetTop(double windowHeight) const
{
    return std::max(56.0, windowHeight / 10.0);
}

double QzKit::deskSheetWidth(double windowWidth) const
{
    return std::max(0.0, std::min(520.0, windowWidth - 40.0));
}

QString QzKit::countLabel(int count) const
{
    return count == 1 ? QStringLiteral("1 needs you") : QString::number(count) + QStringLiteral(" need you");
}

QzStatusLook QzKit::statusLook(int status, bool shell, QzTokens *tokens) const
{
    return QzStatusLook::of(status, shell, tokens ? *tokens : *QzTokens::light());
}

QVariantList QzKit::mdBlocks(const QString &text) const
{
    QVariantList out;
    for (const MdBlock &b : parseMdLite(text)) {
        out.append(QVariantMap{{QStringLiteral("code"), b.kind == MdBlock::Kind::Code},
                               {QStringLiteral("heading"), b.heading},
                               {QStringLiteral("text"), b.text}});
    }
    return out;
}

QVariantList QzKit::mdSpans(const QString &text, const QzTextStyle &style, QzTokens *tokens) const
{
    const QzTokens &t = tokens ? *tokens : *QzTokens::light();
    QVariantList out;
    for (const MdRun &run : mdInlineRuns(text)) {
        QVariantMap span{{QStringLiteral("text"), run.text},
                         {QStringLiteral("family"), QString::fromLatin1(style.mono ? kMonoFamily : kTextFamily)},
                         {QStringLiteral("size"), style.size},
                         {QStringLiteral("weight"), style.weight},
                         {QStringLiteral("color"), style.color},
                         {QStringLiteral("background"), QColor(Qt::transparent)},
                         {QStringLiteral("code"), false},
                         {QStringLiteral("bold"), false}};
        if (run.kind == MdRun::Kind::Code) {
            span[QStringLiteral("family")] = QString::fromLatin1(kMonoFamily);
            span[QStringLiteral("size")] = style.size > 0 ? style.size - 1.5 : 13.5;
            span[QStringLiteral("weight")] = 500;
            span[QStringLiteral("lineHeight")] = 1.45;
            span[QStringLiteral("background")] = t.fill();
            span[QStringLiteral("code")] = true;
        } else if (run.kind == MdRun::Kind::Bold) {
            span[QStringLiteral("weight")] = 600;
            span[QStringLiteral("bold")] = true;
        }
        out.append(span);
    }
    return out;
}

QString QzKit::mdRichText(const QString &text, const QzTextStyle &style, QzTokens *tokens, bool heading,
                          double sizeFactor) const
{
    QString html;
    for (const QVariant &v : mdSpans(text, style, tokens)) {
        const QVariantMap span = v.toMap();
        int weight = span.value(QStringLiteral("weight")).toInt();
        if (heading && !span.value(QStringLiteral("bold")).toBool() && !span.value(QStringLiteral("code")).toBool())
            weight = 700;
        QString css = QStringLiteral("font-weight:%1;").arg(weight);
        if (span.value(QStringLiteral("code")).toBool()) {
            css += QStringLiteral("font-family:'%1';font-size:%2px;background-color:%3;")
                       .arg(span.value(QStringLiteral("family")).toString())
                       .arg(span.value(QStringLiteral("size")).toDouble() * sizeFactor)
                       .arg(span.value(QStringLiteral("background")).value<QColor>().name(QColor::HexArgb));
        }
        QString body = span.value(QStringLiteral("text")).toString().toHtmlEscaped();
        body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // Runs of spaces and leading indents stay as written.
        body.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
        html += QStringLiteral("<span style=\"") + css + QStringLiteral("\">") + body + QStringLiteral("</span>");
    }
    return html;
}

void QzKit::dialogChanged(QQuickItem *input) const
{
    for (QQuickItem *p = input ? input->parentItem() : nullptr; p; p = p->parentItem()) {
        if (auto *body = qobject_cast<QzDialogBody *>(p)) {
            Q_EMIT body->dialogChanged();
            return;
        }
    }
}

void QzKit::revealCaret(QQuickItem *input) const
{
    if (!input || !input->hasActiveFocus())
        return;
    // The scrolling view: the nearest item above that is a Flickable (ListView, ScrollView's
    // flickable and the like), found by its class so no private header is needed.
    QQuickItem *flickable = input->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable)
        return;
    const QVariant contentItem = flickable->property("contentItem");
    auto *content = contentItem.value<QQuickItem *>();
    if (!content)
        return;
    const QRectF caret = input->mapRectToItem(content, input->property("cursorRectangle").toRectF());
    const double margin = QzFieldModel::kCaretMargin;
    const double x = QzFieldModel::revealPosition(
        flickable->property("contentX").toDouble(), flickable->width(), flickable->property("originX").toDouble(),
        flickable->property("contentWidth").toDouble(), caret.left(), caret.right(), margin);
    const double y = QzFieldModel::revealPosition(
        flickable->property("contentY").toDouble(), flickable->height(), flickable->property("originY").toDouble(),
        flickable->property("contentHeight").toDouble(), caret.top(), caret.bottom(), margin);
    // A view that does not scroll along an axis keeps its position there.
    const int direction = flickable->property("flickableDirection").toInt();
    const bool horizontal = direction != 0x2 && flickable->property("contentWidth").toDouble() > flickable->width();
    const bool vertical = direction != 0x1 && flickable->property("contentHeight").toDouble() > flickable->height();
    if (horizontal)
        flickable->setProperty("contentX", x);
    if (vertical)
        flickable->setProperty("contentY", y);
}

QzToastModel *QzKit::toastModel(QQuickItem *context)
{
    QObject *key = context && context->window() ? static_cast<QObject *>(context->window()) : this;
    QPointer<QzToastModel> &model = m_toasts[key];
    if (!model) {
        model = new QzToastModel(key);
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    }
    return model;
}

} // namespace quenmar::ui
