#include "host/window_probe.h"

#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <optional>

namespace quenmar::host {

namespace {

// The attached object that Accessible.* in QML makes on an item: a child of the item.
QObject *accessibleOf(const QQuickItem *item)
{
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

QString stringProperty(const QObject *object, const char *name)
{
    if (!object)
        return QString();
    const QVariant value = object->property(name);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Shown at all: visible (Qt Quick's visibility is already that of the item and its parents)
// and not faded out entirely by the item or a parent.
bool shown(const QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->opacity() <= 0.0)
            return false;
    }
    return true;
}

// The part of the item inside every clipping parent and the window, in scene coordinates.
QRectF shownRect(const QQuickItem *item, const QQuickWindow *window)
{
    QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip())
            r = r.intersected(p->mapRectToScene(QRectF(0, 0, p->width(), p->height())));
    }
    return r.intersected(QRectF(0, 0, window->width(), window->height()));
}

void putRect(QJsonObject &out, const QRectF &scene, const QQuickWindow *window)
{
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QRect r = scene.toAlignedRect().translated(origin);
    out.insert(QStringLiteral("x"), r.x());
    out.insert(QStringLiteral("y"), r.y());
    out.insert(QStringLiteral("w"), r.width());
    out.insert(QStringLiteral("h"), r.height());
    const QPointF centre = scene.center() + QPointF(origin);
    out.insert(QStringLiteral("cx"), qRound(centre.x()));
    out.insert(QStringLiteral("cy"), qRound(centre.y()));
}

// What a popup (a tooltip, a menu, a sheet) puts in the window's overlay without a name of its
// own: it is drawn over everything below it, so a driver can see what covers a control. The
// tooltip's text is that of the popup the item belongs to.
void putOverlayItem(const QQuickItem *item, const QQuickWindow *window, QJsonArray &out)
{
    const QRectF r = shownRect(item, window);
    if (r.isEmpty())
        return;
    QJsonObject entry;
    entry.insert(QStringLiteral("name"), QStringLiteral("overlay"));
    entry.insert(QStringLiteral("overlay"), true);
    entry.insert(QStringLiteral("popup"),
                 QString::fromLatin1(item->parent() ? item->parent()->metaObject()->className() : ""));
    if (item->parent()) {
        const QVariant text = item->parent()->property("text");
        if (text.typeId() == QMetaType::QString)
            entry.insert(QStringLiteral("text"), text.toString());
    }
    putRect(entry, r, window);
    out.append(entry);
}

bool isOverlay(const QQuickItem *item)
{
    return qstrcmp(item->metaObject()->className(), "QQuickOverlay") == 0;
}

// An item the window stacks over its content and popups at its top level: the kit's tooltip.
bool overContent(const QQuickItem *item, const QQuickWindow *window)
{
    return item->parentItem() == window->contentItem() && !isOverlay(item) && item->z() > 0;
}

void collect(const QQuickItem *item, const QQuickWindow *window, QJsonArray &out)
{
    if (!shown(item))
        return;
    const bool popup = (item->parentItem() && isOverlay(item->parentItem())) || overContent(item, window);
    const QObject *accessible = accessibleOf(item);
    const QString accessibleName = stringProperty(accessible, "name");
    if (popup && item->objectName().isEmpty() && accessibleName.isEmpty())
        putOverlayItem(item, window, out);
    if (!item->objectName().isEmpty() || !accessibleName.isEmpty()) {
        const QRectF r = shownRect(item, window);
        if (!r.isEmpty()) {
            QJsonObject entry;
            entry.insert(QStringLiteral("name"), item->objectName());
            entry.insert(QStringLiteral("accessible"), accessibleName);
            const QString description = stringProperty(accessible, "description");
            if (!description.isEmpty())
                entry.insert(QStringLiteral("description"), description);
            for (const char *key : {"text", "label"}) {
                const QVariant value = item->property(key);
                if (value.typeId() == QMetaType::QString)
                    entry.insert(QLatin1String(key), value.toString());
            }
            entry.insert(QStringLiteral("enabled"), item->isEnabled());
            entry.insert(QStringLiteral("focused"), item->hasActiveFocus());
            // The kit's buttons take presses only while actionable.
            if (const QVariant actionable = item->property("actionable"); actionable.typeId() == QMetaType::Bool)
                entry.insert(QStringLiteral("actionable"), actionable.toBool());
            if (popup)
                entry.insert(QStringLiteral("overlay"), true);
            putRect(entry, r, window);
            out.append(entry);
        }
    }
    QList<QQuickItem *> children = item->childItems();
    // The overlay's popups, and the window's top-level items, in the order they are drawn in,
    // the topmost last.
    if (isOverlay(item) || item == window->contentItem())
        std::stable_sort(children.begin(), children.end(),
                         [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (const QQuickItem *child : std::as_const(children))
        collect(child, window, out);
}

const QQuickItem *findNamed(const QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (const QQuickItem *child : item->childItems()) {
        if (const QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

QObject *terminalModel(const QQuickItem *item)
{
    const int index = item->metaObject()->indexOfProperty("model");
    return index < 0 ? nullptr : item->metaObject()->property(index).read(item).value<QObject *>();
}

int invokeInt(QObject *object, const char *method)
{
    const int index = object->metaObject()->indexOfMethod(method);
    int value = 0;
    if (index >= 0 && object->metaObject()->method(index).returnType() == QMetaType::Int)
        object->metaObject()->method(index).invoke(object, Qt::DirectConnection, Q_RETURN_ARG(int, value));
    return value;
}

// The buffer's lines of a terminal view's model, when the item is one: its "model" property
// holds an object with a const "lines()" getter.
std::optional<QStringList> terminalLines(const QQuickItem *item)
{
    QObject *model = terminalModel(item);
    if (!model)
        return std::nullopt;
    const int method = model->metaObject()->indexOfMethod("lines()");
    if (method < 0 || model->metaObject()->method(method).returnType() != QMetaType::QStringList)
        return std::nullopt;
    QStringList lines;
    if (!model->metaObject()->method(method).invoke(model, Qt::DirectConnection, Q_RETURN_ARG(QStringList, lines)))
        return std::nullopt;
    return lines;
}

void collectTerminals(const QQuickItem *item, const QQuickWindow *window, QJsonArray &out)
{
    if (!shown(item))
        return;
    if (const std::optional<QStringList> lines = terminalLines(item)) {
        QJsonObject entry;
        QJsonArray within;
        for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->objectName().isEmpty())
                within.append(p->objectName());
        }
        entry.insert(QStringLiteral("name"), item->objectName());
        entry.insert(QStringLiteral("within"), within);
        entry.insert(QStringLiteral("lines"), QJsonArray::fromStringList(*lines));
        // The terminal's size against what fits the view, and the scale it is drawn at.
        QObject *model = terminalModel(item);
        entry.insert(QStringLiteral("columns"), invokeInt(model, "columns()"));
        entry.insert(QStringLiteral("rows"), invokeInt(model, "rows()"));
        entry.insert(QStringLiteral("fitColumns"), item->property("fitColumns").toInt());
        entry.insert(QStringLiteral("fitRows"), item->property("fitRows").toInt());
        entry.insert(QStringLiteral("scale"), item->scale());
        putRect(entry, shownRect(item, window), window);
        out.append(entry);
        return;
    }
    for (const QQuickItem *child : item->childItems())
        collectTerminals(child, window, out);
}

} // namespace

WindowProbe::WindowProbe(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    if (window)
        connect(window, &QQuickWindow::frameSwapped, this, [this] { ++m_frames; });
}

WindowProbe::~WindowProbe() = default;

bool WindowProbe::listen(const QString &name)
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

void WindowProbe::serve(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        QJsonParseError error{};
        const QJsonDocument request = QJsonDocument::fromJson(line, &error);
        const QJsonObject reply = request.isObject()
            ? answer(request.object())
            : QJsonObject{{QStringLiteral("error"), QStringLiteral("not a JSON object")}};
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    }
}

QJsonObject WindowProbe::answer(const QJsonObject &request) const
{
    const QString q = request.value(QStringLiteral("q")).toString();
    if (!m_window)
        return {{QStringLiteral("error"), QStringLiteral("no window")}};
    if (q == QLatin1String("location"))
        return {{QStringLiteral("location"), location()}};
    if (q == QLatin1String("terminals"))
        return {{QStringLiteral("terminals"), terminals()}};
    if (q == QLatin1String("items")) {
        QJsonObject frame;
        putRect(frame, QRectF(0, 0, m_window->width(), m_window->height()), m_window);
        frame.insert(QStringLiteral("active"), m_window->isActive());
        frame.insert(QStringLiteral("frames"), m_frames);
        m_window->update();
        const QQuickItem *focus = m_window->activeFocusItem();
        return {{QStringLiteral("items"), items()},
                {QStringLiteral("location"), location()},
                {QStringLiteral("focus"), focus ? focus->objectName() : QString()},
                {QStringLiteral("window"), frame}};
    }
    return {{QStringLiteral("error"), QStringLiteral("unknown request")}};
}

QJsonArray WindowProbe::items() const
{
    QJsonArray out;
    if (m_window)
        collect(m_window->contentItem(), m_window, out);
    return out;
}

QString WindowProbe::location() const
{
    const QQuickItem *host = m_window ? findNamed(m_window->contentItem(), QStringLiteral("routeHost")) : nullptr;
    const QObject *source = host ? host->property("source").value<QObject *>() : nullptr;
    const QObject *router = source ? source->property("router").value<QObject *>() : nullptr;
    return stringProperty(router, "location");
}

QJsonArray WindowProbe::terminals() const
{
    QJsonArray out;
    if (m_window)
        collectTerminals(m_window->contentItem(), m_window, out);
    return out;
}

} // namespace quenmar::host
