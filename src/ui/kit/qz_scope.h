#pragma once

#include "ui/kit/qz_theme.h"
#include "ui/kit/qz_tokens.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace quenmar::ui {

// The look a view inherits from the views around it: edition, ground, density and text scale
// travel down the item tree. A view that sets one of them (Qz.ground on a field, Qz.edition on
// an edition scope) changes it for everything inside; everything else takes its nearest
// ancestor's. The top of a window takes the application's edition, the paper ground, its
// density and the desktop's text scale. Qz.maxTextScale caps the text scale of a subtree.
// A view that lives elsewhere in the tree than where it belongs (a popover's panel in the
// window's overlay) names the item it belongs to with Qz.inheritFrom and takes that item's
// look instead of its parent's.
class QzScope final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int ground READ groundValue WRITE setGroundValue RESET resetGround NOTIFY changed)
    Q_PROPERTY(int edition READ editionValue WRITE setEditionValue RESET resetEdition NOTIFY changed)
    Q_PROPERTY(bool dense READ dense WRITE setDense RESET resetDense NOTIFY changed)
    Q_PROPERTY(quenmar::ui::QzTokens *tokens READ tokensObject NOTIFY changed)
    Q_PROPERTY(quenmar::ui::QzThemeData *theme READ themeObject NOTIFY changed)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    Q_PROPERTY(double maxTextScale READ maxTextScale WRITE setMaxTextScale RESET resetMaxTextScale NOTIFY changed)
    Q_PROPERTY(QObject *inheritFrom READ inheritFrom WRITE setInheritFrom NOTIFY inheritFromChanged)

public:
    explicit QzScope(QObject *owner);
    ~QzScope() override;

    QzGround ground() const { return m_ground; }
    QzEdition edition() const { return m_edition; }
    bool dense() const { return m_dense; }
    const QzThemeData *theme() const { return quenmarTheme(m_edition, m_dense, m_ground); }
    const QzTokens *tokens() const { return theme()->tokens(); }
    bool reducedMotion() const;
    // The factor text sizes are multiplied by: the desktop's, held to the nearest cap above.
    double textScale() const { return m_textScale; }
    // The cap this view sets (0 when it sets none).
    double maxTextScale() const { return m_ownMaxTextScale.value_or(0.0); }
    void setMaxTextScale(double cap);
    void resetMaxTextScale();
    QObject *inheritFrom() const { return m_source; }
    void setInheritFrom(QObject *source);

    int groundValue() const { return static_cast<int>(m_ground); }
    int editionValue() const { return static_cast<int>(m_edition); }
    QzTokens *tokensObject() const { return const_cast<QzTokens *>(tokens()); }
    QzThemeData *themeObject() const { return const_cast<QzThemeData *>(theme()); }

    void setGround(std::optional<QzGround> ground);
    void setEdition(std::optional<QzEdition> edition);
    void setDenseOverride(std::optional<bool> dense);
    void setGroundValue(int g) { setGround(static_cast<QzGround>(g)); }
    void setEditionValue(int e) { setEdition(static_cast<QzEdition>(e)); }
    void setDense(bool d) { setDenseOverride(d); }
    void resetGround() { setGround(std::nullopt); }
    void resetEdition() { setEdition(std::nullopt); }
    void resetDense() { setDenseOverride(std::nullopt); }

    // The scope of an object (created on demand).
    static QzScope *of(QObject *object);

Q_SIGNALS:
    void changed();
    void reducedMotionChanged();
    void inheritFromChanged();

private:
    void findParent();
    bool isAncestorOrSelf(const QzScope *scope) const;
    void setParentScope(QzScope *parent);
    void watchAppearance();
    void unwatchAppearance();
    void resolve();

    QObject *m_owner;
    QPointer<QzScope> m_parent;
    QSet<QzScope *> m_children;
    QMetaObject::Connection m_topWatch;
    QMetaObject::Connection m_sourceWatch;
    // The application's edition, density and text scale, while this is a top scope.
    QMetaObject::Connection m_appearanceWatch[3];
    QPointer<QObject> m_source;
    std::optional<double> m_ownMaxTextScale;
    std::optional<QzGround> m_ownGround;
    std::optional<QzEdition> m_ownEdition;
    std::optional<bool> m_ownDense;
    QzGround m_ground = QzGround::Paper;
    QzEdition m_edition = QzEdition::Light;
    bool m_dense = true;
    double m_textScale = 1.0;
};

// The attached-property type: Qz.tokens, Qz.theme, Qz.ground, Qz.edition, Qz.dense,
// Qz.reducedMotion, Qz.textScale, Qz.maxTextScale and Qz.inheritFrom on any item.
class Qz : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Qz only carries attached properties")
    QML_ATTACHED(quenmar::ui::QzScope)

public:
    enum Ground { Paper = 0, Red = 1, Ink = 2 };
    Q_ENUM(Ground)
    enum Edition { Light = 0, Dark = 1 };
    Q_ENUM(Edition)

    static QzScope *qmlAttachedProperties(QObject *object) { return new QzScope(object); }
};

} // namespace quenmar::ui
