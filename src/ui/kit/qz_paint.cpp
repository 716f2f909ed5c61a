#include "kit/qz_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quenmar::ui {

QzRing::QzRing(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void QzRing::setColor(const QColor &c)
{
    if (m_color == c)
        return;
    m_color = c;
    Q_EMIT changed();
    update();
}

void QzRing::setT(double t)
{
    if (m_t == t)
        return;
    m_t = t;
    Q_EMIT changed();
    update();
}

double QzRing::strokeWidthFor(double w, double h)
{
    return std::max(1.5, std::min(w, h) / 9.0);
}

void QzRing::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    Q_EMIT geometryChangedForQml();
}

void QzRing::paint(QPainter *painter)
{
    const double stroke = strokeWidth();
    const double side = std::min(width(), height());
    const QRectF box((width() - side) / 2 + stroke / 2, (height() - side) / 2 + stroke / 2, side - stroke,
                     side - stroke);
    QPen pen(m_color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    // QPainter angles run counter-clockwise from three o'clock in 1/16 degrees.
    const double startDeg = (m_t * 360.0) - 90.0;
    const double sweepDeg = 1.45 * 180.0;
    painter->drawArc(box, qRound(-startDeg * 16), qRound(-sweepDeg * 16));
}

const double QzMarkItem::kSquares[4][4] = {
    {2.89, 5.13, 11.7, 3.04},
    {2.89, 18.7, 11.7, 3.04},
    {16.46, 18.7, 11.7, 3.04},
    {19.99, 1.6, 9.13, 2.37},
};

QzMarkItem::QzMarkItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void QzMarkItem::setColor(const QColor &c)
{
    if (m_color == c)
        return;
    m_color = c;
    Q_EMIT colorChanged();
    update();
}

void QzMarkItem::paint(QPainter *painter)
{
    const double k = std::min(width(), height()) / 32.0;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    for (const auto &s : kSquares)
        painter->drawRoundedRect(QRectF(s[0] * k, s[1] * k, s[2] * k, s[2] * k), s[3] * k, s[3] * k);
}

QzIcon::QzIcon(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

void QzIcon::setName(const QString &n)
{
    if (m_name == n)
        return;
    m_name = n;
    Q_EMIT changed();
    update();
}

void QzIcon::setColor(const QColor &c)
{
    if (m_color == c)
        return;
    m_color = c;
    Q_EMIT changed();
    update();
}

void QzIcon::setSize(double s)
{
    if (m_size == s)
        return;
    m_size = s;
    setImplicitSize(s, s);
    Q_EMIT changed();
    update();
}

void QzIcon::paint(QPainter *painter)
{
    // Shapes on a 24-unit grid, stroked at 2 units.
    const double side = std::min(width(), height());
    const double k = side / 24.0;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(k, k);
    QPen pen(m_color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    QPainterPath p;
    const QString &n = m_name;
    if (n == QLatin1String("arrow-left")) {
        p.moveTo(19, 12);
        p.lineTo(5, 12);
        p.moveTo(11, 6);
        p.lineTo(5, 12);
        p.lineTo(11, 18);
    } else if (n == QLatin1String("chevron-right")) {
        p.moveTo(9, 6);
        p.lineTo(15, 12);
        p.lineTo(9, 18);
    } else if (n == QLatin1String("chevron-down")) {
        p.moveTo(6, 9);
        p.lineTo(12, 15);
        p.lineTo(18, 9);
    } else if (n == QLatin1String("alert-circle")) {
        p.addEllipse(QPointF(12, 12), 9, 9);
        p.moveTo(12, 7.5);
        p.lineTo(12, 12.5);
        p.moveTo(12, 16.2);
        p.lineTo(12, 16.3);
    } else if (n == QLatin1String("plus")) {
        p.moveTo(12, 5);
        p.lineTo(12, 19);
        p.moveTo(5, 12);
        p.lineTo(19, 12);
    } else if (n == QLatin1String("close")) {
        p.moveTo(6, 6);
        p.lineTo(18, 18);
        p.moveTo(18, 6);
        p.lineTo(6, 18);
    } else if (n == QLatin1String("check")) {
        p.moveTo(5, 12.5);
        p.lineTo(10, 17.5);
        p.lineTo(19, 7);
    } else if (n == QLatin1String("copy")) {
        p.addRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
        p.moveTo(16, 4);
        p.lineTo(6, 4);
        p.quadTo(4, 4, 4, 6);
        p.lineTo(4, 16);
    } else if (n == QLatin1String("clock")) {
        p.addEllipse(QPointF(12, 12), 9, 9);
        p.moveTo(12, 7);
        p.lineTo(12, 12);
        p.lineTo(15.5, 14);
    } else if (n == QLatin1String("lock")) {
        p.addRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        p.moveTo(8, 11);
        p.lineTo(8, 8);
        p.arcTo(QRectF(8, 4, 8, 8), 180, -180);
        p.lineTo(16, 11);
    } else if (n == QLatin1String("more")) {
        for (double x : {6.0, 12.0, 18.0}) {
            p.moveTo(x, 12);
            p.lineTo(x + 0.1, 12);
        }
    } else if (n == QLatin1String("trash")) {
        p.moveTo(4, 7);
        p.lineTo(20, 7);
        p.moveTo(9, 7);
        p.lineTo(9, 4);
        p.lineTo(15, 4);
        p.lineTo(15, 7);
        p.moveTo(6, 7);
        p.lineTo(7, 20);
        p.lineTo(17, 20);
        p.lineTo(18, 7);
    } else if (n == QLatin1String("search")) {
        p.addEllipse(QPointF(11, 11), 6.5, 6.5);
        p.moveTo(16, 16);
        p.lineTo(20, 20);
    } else if (n == QLatin1String("terminal")) {
        p.moveTo(5, 7);
        p.lineTo(10, 12);
        p.lineTo(5, 17);
        p.moveTo(12, 17);
        p.lineTo(19, 17);
    } else if (n == QLatin1String("folder")) {
        p.moveTo(3, 7);
        p.lineTo(3, 19);
        p.lineTo(21, 19);
        p.lineTo(21, 8);
        p.lineTo(11, 8);
        p.lineTo(9, 5);
        p.lineTo(3, 5);
        p.closeSubpath();
    } else if (n == QLatin1String("settings")) {
        p.addEllipse(QPointF(12, 12), 3, 3);
        p.addEllipse(QPointF(12, 12), 8, 8);
    }
    painter->drawPath(p);
}

} // namespace quenmar::ui
