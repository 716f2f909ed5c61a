#include "ui/kit/qz_scope.h"

#include "ui/kit/qz_appearance.h"

#include <QQuickItem>
#include <QtQml/qqml.h>

#include <algorithm>

namespace quenmar::ui {

namespace {

QQuickItem *parentItemOf(QObject *object)
{
    if (auto *item = qobject_cast<QQuickItem *>(object))
        return item->parentItem();
    return nullptr;
}

} // namespace

QzScope::QzScope(QObject *owner) : QObject(owner), m_owner(owner)
{
    auto *appearance = QzAppearance::instance();
    connect(appearance, &QzAppearance::reducedMotionChanged, this, &QzScope::reducedMotionChanged);
    if (auto *item = qobject_cast<QQuickItem *>(owner))
        connect(item, &QQuickItem::parentChanged, this, &QzScope::findParent);
    findParent();
}

QzScope::~QzScope()
{
    if (m_parent)
        m_parent->m_children.remove(this);
    for (QzScope *child : std::as_const(m_children))
        child->m_parent = nullptr;
}

QzScope *QzScope::of(QObject *object)
{
    return qobject_cast<QzScope *>(qmlAttachedPropertiesObject<Qz>(object, true));
}

bool QzScope::reducedMotion() const
{
    return QzAppearance::instance()->reducedMotion();
}

void QzScope::findParent()
{
    QObject::disconnect(m_topWatch);
    // A view that names where it belongs takes that item's look, wherever it sits itself.
    if (m_source) {
        QzScope *source = QzScope::of(m_source);
        if (source && !source->isAncestorOrSelf(this)) {
            setParentScope(source);
            return;
        }
    }
    // The nearest ancestor item that has a scope; when none has, watch the topmost item, so a
    // subtree that is put into the tree later resolves again.
    QQuickItem *top = qobject_cast<QQuickItem *>(m_owner);
    QQuickItem *p = parentItemOf(m_owner);
    QzScope *found = nullptr;
    while (p) {
        if (auto *scope = qobject_cast<QzScope *>(qmlAttachedPropertiesObject<Qz>(p, false))) {
            found = scope;
            break;
        }
        top = p;
        p = p->parentItem();
    }
    if (!found && top && top != m_owner)
        m_topWatch = connect(top, &QQuickItem::parentChanged, this, &QzScope::findParent);
    setParentScope(found);
}

// Whether `scope` is this scope or one of the scopes this one inherits from.
bool QzScope::isAncestorOrSelf(const QzScope *scope) const
{
    for (const QzScope *s = this; s; s = s->m_parent) {
        if (s == scope)
            return true;
    }
    return false;
}

void QzScope::setInheritFrom(QObject *source)
{
    if (m_source == source)
        return;
    QObject::disconnect(m_sourceWatch);
    m_source = source;
    if (source)
        m_sourceWatch = connect(source, &QObject::destroyed, this, &QzScope::findParent, Qt::QueuedConnection);
    Q_EMIT inheritFromChanged();
    findParent();
}

void QzScope::setParentScope(QzScope *parent)
{
    if (parent == this)
        parent = nullptr;
    if (m_parent != parent) {
        if (m_parent)
            m_parent->m_children.remove(this);
        m_parent = parent;
        if (m_parent)
            m_parent->m_children.insert(this);
    }
    // Only a top scope follows the application's edition, density and text scale; the others
    // take them from their parent. The connections are held by handle: dropping them by
    // sender alone would walk every connection of the application-wide appearance, which
    // every scope of every item is connected to.
    if (!m_parent)
        watchAppearance();
    else
        unwatchAppearance();
    resolve();
}

void QzScope::watchAppearance()
{
    if (m_appearanceWatch[0])
        return;
    auto *appearance = QzAppearance::instance();
    m_appearanceWatch[0] = connect(appearance, &QzAppearance::editionChanged, this, &QzScope::resolve);
    m_appearanceWatch[1] = connect(appearance, &QzAppearance::denseChanged, this, &QzScope::resolve);
    m_appearanceWatch[2] = connect(appearance, &QzAppearance::textScaleChanged, this, &QzScope::resolve);
}

void QzScope::unwatchAppearance()
{
    for (QMetaObject::Connection &c : m_appearanceWatch) {
        if (c)
            QObject::disconnect(c);
        c = {};
    }
}

void QzScope::resolve()
{
    auto *appearance = QzAppearance::instance();
    const QzGround ground = m_ownGround.value_or(m_parent ? m_parent->m_ground : QzGround::Paper);
    const QzEdition edition = m_ownEdition.value_or(m_parent ? m_parent->m_edition : appearance->edition());
    const bool dense = m_ownDense.value_or(m_parent ? m_parent->m_dense : appearance->dense());
    double textScale = m_parent ? m_parent->m_textScale : appearance->textScale();
    if (m_ownMaxTextScale)
        textScale = std::min(textScale, *m_ownMaxTextScale);
    if (ground == m_ground && edition == m_edition && dense == m_dense && textScale == m_textScale)
        return;
    m_ground = ground;
    m_edition = edition;
    m_dense = dense;
    m_textScale = textScale;
    Q_EMIT changed();
    const auto children = m_children;
    for (QzScope *child : children)
        child->resolve();
}

void QzScope::setGround(std::optional<QzGround> ground)
{
    if (m_ownGround == ground)
        return;
    m_ownGround = ground;
    resolve();
}

void QzScope::setEdition(std::optional<QzEdition> edition)
{
    if (m_ownEdition == edition)
        return;
    m_ownEdition = edition;
    resolve();
}

void QzScope::setMaxTextScale(double cap)
{
    const std::optional<double> own = cap > 0 ? std::optional<double>(cap) : std::nullopt;
    if (m_ownMaxTextScale == own)
        return;
    m_ownMaxTextScale = own;
    resolve();
}

void QzScope::resetMaxTextScale()
{
    setMaxTextScale(0);
}

void QzScope::setDenseOverride(std::optional<bool> dense)
{
    if (m_ownDense == dense)
        return;
    m_ownDense = dense;
    resolve();
}

} // namespace quenmar::ui
