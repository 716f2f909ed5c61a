#pragma once

#include "theme/qz_theme.h"
#include "theme/qz_tokens.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace quenmar::ui {

// The look a view inherits from the views around it: edition, ground and density travel down
// the item tree. A view that sets one of them (Qz.ground on a field, Qz.edition on an edition
// scope) changes it for everything inside; everything else takes its nearest ancestor's. The
// top of a window takes the application's edition, the paper ground and its density.
class QzScope final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int ground READ groundValue WRITE setGroundValue RESET resetGround NOTIFY changed)
    Q_PROPERTY(int edition READ editionValue WRITE setEditionValue RESET resetEdition NOTIFY changed)
    Q_PROPERTY(bool dense READ dense WRITE setDense RESET resetDense NOTIFY changed)
    Q_PROPERTY(quenmar::ui::QzTokens *tokens READ tokensObject NOTIFY changed)
    Q_PROPERTY(quenmar::ui::QzThemeData *theme READ themeObject NOTIFY changed)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)

public:
    explicit QzScope(QObject *owner);
    ~QzScope() override;

    QzGround ground() const { return m_ground; }
    QzEdition edition() const { return m_edition; }
    bool dense() const { return m_dense; }
    const QzThemeData *theme() const { return quenmarTheme(m_edition, m_dense, m_ground); }
    const QzTokens *tokens() const { return theme()->tokens(); }
    bool reducedMotion() const;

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

private:
    void findParent();
    void setParentScope(QzScope *parent);
    void resolve();

    QObject *m_owner;
    QPointer<QzScope> m_parent;
    QSet<QzScope *> m_children;
    QMetaObject::Connection m_topWatch;
    std::optional<QzGround> m_ownGround;
    std::optional<QzEdition> m_ownEdition;
    std::optional<bool> m_ownDense;
    QzGround m_ground = QzGround::Paper;
    QzEdition m_edition = QzEdition::Light;
    bool m_dense = true;
};

// The attached-property type: Qz.tokens, Qz.theme, Qz.ground, Qz.edition, Qz.dense and
// Qz.reducedMotion on any item.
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
