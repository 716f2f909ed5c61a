#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// The open ring of the spinner: one arc of 1.45π radians from the angle 2πt − π/2, stroke
// width one ninth of the shorter side but at least 1.5, round ends.
class QzRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double t READ t WRITE setT NOTIFY changed)
    Q_PROPERTY(double strokeWidth READ strokeWidth NOTIFY geometryChangedForQml)

public:
    explicit QzRing(QQuickItem *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    double t() const { return m_t; }
    void setT(double t);
    double strokeWidth() const { return strokeWidthFor(width(), height()); }
    static double strokeWidthFor(double w, double h);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();
    void geometryChangedForQml();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_color;
    double m_t = 0;
};

// The logo: four rounded squares on a 32-unit grid, scaled to the shorter side.
class QzMarkItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit QzMarkItem(QQuickItem *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    void paint(QPainter *painter) override;
    // The squares (left, top, side, radius) in grid units.
    static const double kSquares[4][4];

Q_SIGNALS:
    void colorChanged();

private:
    QColor m_color;
};

// A line icon of the kit by name (see qz_icons.h for the set). An unknown name draws nothing,
// is reported once as a warning and leaves `known` false.
class QzIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY knownChanged)

public:
    explicit QzIcon(QQuickItem *parent = nullptr);
    QString name() const { return m_name; }
    void setName(const QString &n);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    double size() const { return m_size; }
    void setSize(double s);
    bool known() const { return m_known; }
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();
    void knownChanged();

private:
    QString m_name;
    bool m_known = true;
    QColor m_color = Qt::black;
    double m_size = 18;
};

} // namespace quenmar::ui
