#include "ui/kit/qz_kit.h"

#include "ui/kit/qz_appearance.h"
#include "ui/kit/qz_top_layer.h"
#include "ui/logic/desk_location.h"
#include "ui/logic/md_lite.h"

#include <QLoggingCategory>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <optional>

namespace quenmar::ui {

namespace {
Q_LOGGING_CATEGORY(lcKit, "quenmar.ui.kit")
} // namespace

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
    auto *t =
        const_cast<QzThemeData *>(quenmarTheme(static_cast<QzEdition>(edition), dense, static_cast<QzGround>(ground)));
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

QzTokens *QzKit::tokensFor(int ground, int edition) const
{
    auto *t =
        const_cast<QzTokens *>(QzTokens::forField(static_cast<QzGround>(ground), static_cast<QzEdition>(edition)));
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

void QzKit::go(const QString &location) const
{
    if (m_router)
        m_router->go(location);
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

QList<QzSegment> QzKit::segments(const QVariantList &given) const
{
    return QzSegment::listOf(given);
}

QString QzKit::segmentName(const QzSegment &segment, const QString &whole) const
{
    return segment.name(whole);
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

namespace {

// Qt Quick's Flickable (ListView, ScrollView's flickable and the like) has no public C++ header.
// Its documented QML properties are read and written here, and nowhere else, through its
// meta-object: each only where it is there with the type Qt documents for it.
class FlickableAccess final
{
public:
    // The nearest Flickable above `item`, found by its class; invalid without one.
    explicit FlickableAccess(const QQuickItem *item)
    {
        QQuickItem *p = item ? item->parentItem() : nullptr;
        while (p && !p->inherits("QQuickFlickable"))
            p = p->parentItem();
        m_item = p;
    }

    QQuickItem *item() const { return m_item; }
    QQuickItem *contentItem() const { return read<QQuickItem *>("contentItem").value_or(nullptr); }
    double number(const char *name) const { return read<qreal>(name).value_or(0.0); }
    // Flickable.HorizontalFlick (1), VerticalFlick (2), or both (3, AutoFlickDirection 0).
    int direction() const
    {
        const std::optional<QMetaProperty> p = property("flickableDirection");
        return p && p->isEnumType() ? p->read(m_item).toInt() : 0;
    }
    void setNumber(const char *name, double value) const
    {
        if (const std::optional<QMetaProperty> p = property(name); p && p->metaType() == QMetaType::fromType<qreal>())
            p->write(m_item, value);
    }

private:
    std::optional<QMetaProperty> property(const char *name) const
    {
        if (!m_item)
            return std::nullopt;
        const int index = m_item->metaObject()->indexOfProperty(name);
        return index < 0 ? std::nullopt : std::optional<QMetaProperty>(m_item->metaObject()->property(index));
    }
    template<typename T>
    std::optional<T> read(const char *name) const
    {
        const std::optional<QMetaProperty> p = property(name);
        if (!p || p->metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return p->read(m_item).template value<T>();
    }

    QQuickItem *m_item = nullptr;
};

} // namespace

void QzKit::revealCaret(QQuickItem *input) const
{
    if (!input || !input->hasActiveFocus())
        return;
    const FlickableAccess flickable(input);
    QQuickItem *view = flickable.item();
    QQuickItem *content = flickable.contentItem();
    if (!view || !content)
        return;
    const QRectF caret = input->mapRectToItem(content, input->inputMethodQuery(Qt::ImCursorRectangle).toRectF());
    const double margin = QzFieldModel::kCaretMargin;
    const double contentWidth = flickable.number("contentWidth");
    const double contentHeight = flickable.number("contentHeight");
    const double x =
        QzFieldModel::revealPosition(flickable.number("contentX"), view->width(), flickable.number("originX"),
                                     contentWidth, caret.left(), caret.right(), margin);
    const double y =
        QzFieldModel::revealPosition(flickable.number("contentY"), view->height(), flickable.number("originY"),
                                     contentHeight, caret.top(), caret.bottom(), margin);
    // A view that does not scroll along an axis keeps its position there.
    const int direction = flickable.direction();
    const bool horizontal = direction != 0x2 && contentWidth > view->width();
    const bool vertical = direction != 0x1 && contentHeight > view->height();
    if (horizontal)
        flickable.setNumber("contentX", x);
    if (vertical)
        flickable.setNumber("contentY", y);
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

void QzKit::showToast(QQuickItem *context, const QString &message)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!window || !engine)
        return;
    QzToastModel *model = toastModel(context);
    QQuickItem *layer = window->contentItem();
    if (!QzToastViewBase::in(layer)) {
        QQmlComponent component(engine);
        component.setData(QByteArrayLiteral("import Quenmar.Kit\nQzToastView {}\n"),
                          QUrl(QStringLiteral("qrc:/quenmar/kit/ToastView.qml")));
        QObject *object = component.isReady() ? component.beginCreate(engine->rootContext()) : nullptr;
        auto *view = qobject_cast<QzToastViewBase *>(object);
        if (!view) {
            qCWarning(lcKit).noquote() << "the toast view failed to load:" << component.errorString();
            delete object;
            return;
        }
        // In the layer before its bindings are evaluated, as a view made with that parent is.
        view->setModel(model);
        view->setParent(layer);
        view->setParentItem(layer);
        component.completeCreate();
    }
    model->show(message);
}

} // namespace quenmar::ui
