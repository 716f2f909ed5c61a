#include "ui/kit/qz_paint.h"

#include "ui/kit/qz_icons.h"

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
    const bool known = n.isEmpty() || qzGlyph(n).has_value();
    if (!known)
        qWarning("QzIcon: no icon named \"%s\"", qPrintable(n));
    if (m_known != known) {
        m_known = known;
        Q_EMIT knownChanged();
    }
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
    paintQzGlyph(painter, QRectF(0, 0, width(), height()), m_name, m_color);
}

} // namespace quenmar::ui
