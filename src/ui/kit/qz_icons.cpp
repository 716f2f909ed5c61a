#include "ui/kit/qz_icons.h"

#include <QHash>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace quenmar::ui {

namespace {

// A polyline through points given as x, y pairs.
void polyline(QPainterPath &p, std::initializer_list<QPointF> points)
{
    bool first = true;
    for (const QPointF &pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
}

void polygon(QPainterPath &p, std::initializer_list<QPointF> points)
{
    polyline(p, points);
    p.closeSubpath();
}

// A round dot: a zero-length stroke drawn with round caps.
void dot(QPainterPath &p, double x, double y)
{
    p.moveTo(x, y);
    p.lineTo(x + 0.01, y);
}

void circle(QPainterPath &p, double cx, double cy, double r)
{
    p.addEllipse(QPointF(cx, cy), r, r);
}

// An arc of the circle (cx, cy, r) from `start` degrees through `sweep` degrees
// (counter-clockwise as seen on screen for a positive sweep), as its own subpath.
void arc(QPainterPath &p, double cx, double cy, double r, double start, double sweep)
{
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    p.arcMoveTo(box, start);
    p.arcTo(box, start, sweep);
}

QPainterPath rounded(const QRectF &r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

QPainterPath rotatedAboutCentre(const QPainterPath &p, double degrees)
{
    QTransform t;
    t.translate(12, 12);
    t.rotate(degrees);
    t.translate(-12, -12);
    return t.map(p);
}

using Builder = std::function<QzGlyph()>;

QzGlyph strokeOnly(const std::function<void(QPainterPath &)> &draw)
{
    QzGlyph g;
    draw(g.stroke);
    return g;
}

void folderOutline(QPainterPath &p)
{
    polygon(p, {{3, 6}, {3, 19}, {21, 19}, {21, 8}, {11, 8}, {9, 5}, {3, 5}});
}

void bellOutline(QPainterPath &p)
{
    p.moveTo(6, 16.5);
    p.lineTo(6, 11);
    p.arcTo(QRectF(6, 5, 12, 12), 180, -180);
    p.lineTo(18, 16.5);
    p.lineTo(19.5, 18);
    p.lineTo(4.5, 18);
    p.closeSubpath();
    polyline(p, {{12, 3}, {12, 5}});
    polyline(p, {{10, 21}, {14, 21}});
}

void pinOutline(QPainterPath &p)
{
    polygon(p, {{9, 3}, {15, 3}, {14, 4.5}, {14, 9}, {17, 13}, {7, 13}, {10, 9}, {10, 4.5}});
    polyline(p, {{12, 13}, {12, 21}});
}

void keyboardKeys(QPainterPath &p, double top)
{
    for (double x : {6.5, 9.5, 12.0, 14.5, 17.5})
        dot(p, x, top);
    polyline(p, {{8, top + 3.5}, {16, top + 3.5}});
}

const QHash<QString, Builder> &catalogue()
{
    static const QHash<QString, Builder> glyphs = {
        {QStringLiteral("alert-circle"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 circle(p, 12, 12, 9);
                 polyline(p, {{12, 7.5}, {12, 12.5}});
                 dot(p, 12, 16.2);
             });
         }},
        {QStringLiteral("antenna"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 circle(p, 12, 10, 1.5);
                 polyline(p, {{12, 11.5}, {12, 21}});
                 arc(p, 12, 10, 4.5, 135, 90);
                 arc(p, 12, 10, 4.5, -45, 90);
                 arc(p, 12, 10, 8.5, 140, 80);
                 arc(p, 12, 10, 8.5, -40, 80);
             });
         }},
        {QStringLiteral("arrow-down"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{12, 5}, {12, 19}});
                 polyline(p, {{6, 13}, {12, 19}, {18, 13}});
             });
         }},
        {QStringLiteral("arrow-down-circle"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 circle(p, 12, 12, 9);
                 polyline(p, {{12, 7.5}, {12, 16}});
                 polyline(p, {{8.5, 12.5}, {12, 16}, {15.5, 12.5}});
             });
         }},
        {QStringLiteral("arrow-left"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{19, 12}, {5, 12}});
                 polyline(p, {{11, 6}, {5, 12}, {11, 18}});
             });
         }},
        {QStringLiteral("arrow-right"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{5, 12}, {19, 12}});
                 polyline(p, {{13, 6}, {19, 12}, {13, 18}});
             });
         }},
        {QStringLiteral("arrow-up"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{12, 19}, {12, 5}});
                 polyline(p, {{6, 11}, {12, 5}, {18, 11}});
             });
         }},
        {QStringLiteral("bell"), [] { return strokeOnly(bellOutline); }},
        {QStringLiteral("bell-off"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 bellOutline(p);
                 polyline(p, {{3.5, 3.5}, {20.5, 20.5}});
             });
         }},
        {QStringLiteral("camera"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polygon(p, {{3, 8}, {7.5, 8}, {9.5, 5}, {14.5, 5}, {16.5, 8}, {21, 8}, {21, 19}, {3, 19}});
                 circle(p, 12, 13, 3.5);
             });
         }},
        {QStringLiteral("check"),
         [] { return strokeOnly([](QPainterPath &p) {
                  polyline(p, {{5, 12.5}, {10, 17.5}, {19, 7}});
              }); }},
        {QStringLiteral("chevron-down"),
         [] { return strokeOnly([](QPainterPath &p) {
                  polyline(p, {{6, 9}, {12, 15}, {18, 9}});
              }); }},
        {QStringLiteral("chevron-right"),
         [] { return strokeOnly([](QPainterPath &p) {
                  polyline(p, {{9, 6}, {15, 12}, {9, 18}});
              }); }},
        {QStringLiteral("chevron-up"),
         [] { return strokeOnly([](QPainterPath &p) {
                  polyline(p, {{6, 15}, {12, 9}, {18, 15}});
              }); }},
        {QStringLiteral("circle"), [] { return strokeOnly([](QPainterPath &p) { circle(p, 12, 12, 8); }); }},
        {QStringLiteral("circle-dot"),
         [] {
             QzGlyph g;
             circle(g.stroke, 12, 12, 8);
             circle(g.fill, 12, 12, 4);
             return g;
         }},
        {QStringLiteral("clipboard"),
         [] {
             QzGlyph g;
             g.stroke = rounded(QRectF(5, 4.5, 14, 16.5), 2);
             g.stroke.addPath(rounded(QRectF(9, 3, 6, 3.5), 1));
             return g;
         }},
        {QStringLiteral("clock"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 circle(p, 12, 12, 9);
                 polyline(p, {{12, 7}, {12, 12}, {15.5, 14}});
             });
         }},
        {QStringLiteral("close"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{6, 6}, {18, 18}});
                 polyline(p, {{18, 6}, {6, 18}});
             });
         }},
        {QStringLiteral("copy"),
         [] {
             QzGlyph g;
             g.stroke = rounded(QRectF(8, 8, 12, 12), 2);
             g.stroke.moveTo(16, 4);
             g.stroke.lineTo(6, 4);
             g.stroke.quadTo(4, 4, 4, 6);
             g.stroke.lineTo(4, 16);
             return g;
         }},
        {QStringLiteral("desktop"),
         [] {
             QzGlyph g;
             g.stroke = rounded(QRectF(3, 4, 18, 12), 2);
             polyline(g.stroke, {{12, 16}, {12, 20}});
             polyline(g.stroke, {{8, 20}, {16, 20}});
             return g;
         }},
        {QStringLiteral("enter"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 p.moveTo(19, 5);
                 p.lineTo(19, 12);
                 p.quadTo(19, 14, 17, 14);
                 p.lineTo(5, 14);
                 polyline(p, {{9, 10}, {5, 14}, {9, 18}});
             });
         }},
        {QStringLiteral("file"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polygon(p, {{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}});
                 polyline(p, {{14, 3}, {14, 7}, {18, 7}});
             });
         }},
        {QStringLiteral("folder"), [] { return strokeOnly(folderOutline); }},
        {QStringLiteral("folder-open"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{3, 19}, {3, 5}, {9, 5}, {11, 8}, {19, 8}, {19, 10.5}});
                 polygon(p, {{3, 19}, {6.5, 10.5}, {21.5, 10.5}, {18, 19}});
             });
         }},
        {QStringLiteral("folder-plus"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 folderOutline(p);
                 polyline(p, {{12, 10.5}, {12, 16.5}});
                 polyline(p, {{9, 13.5}, {15, 13.5}});
             });
         }},
        {QStringLiteral("image"),
         [] {
             QzGlyph g;
             g.stroke = rounded(QRectF(3, 4, 18, 16), 2);
             circle(g.stroke, 8.5, 9.5, 1.5);
             polyline(g.stroke, {{4, 18.5}, {10, 12.5}, {14, 16.5}, {16.5, 14}, {20, 17.5}});
             return g;
         }},
        {QStringLiteral("keyboard"),
         [] {
             QzGlyph g;
             g.stroke = rounded(QRectF(2.5, 6, 19, 12), 2);
             keyboardKeys(g.stroke, 10);
             return g;
         }},
        {QStringLiteral("keyboard-hide"),
         [] {
             QzGlyph g;
             g.stroke = rounded(QRectF(2.5, 2.5, 19, 11), 2);
             keyboardKeys(g.stroke, 6);
             polyline(g.stroke, {{9, 17.5}, {12, 20.5}, {15, 17.5}});
             return g;
         }},
        {QStringLiteral("link"),
         [] {
             QzGlyph g;
             QPainterPath links = rounded(QRectF(2.5, 9, 11, 6), 3);
             links.addPath(rounded(QRectF(10.5, 9, 11, 6), 3));
             g.stroke = rotatedAboutCentre(links, -45);
             return g;
         }},
        {QStringLiteral("lock"),
         [] {
             QzGlyph g;
             g.stroke = rounded(QRectF(5, 11, 14, 10), 2);
             g.stroke.moveTo(8, 11);
             g.stroke.lineTo(8, 8);
             g.stroke.arcTo(QRectF(8, 4, 8, 8), 180, -180);
             g.stroke.lineTo(16, 11);
             return g;
         }},
        {QStringLiteral("moon"),
         [] {
             QzGlyph g;
             QPainterPath disc;
             circle(disc, 11, 13, 8);
             QPainterPath bite;
             circle(bite, 16.5, 7.5, 6.5);
             g.stroke = disc.subtracted(bite);
             return g;
         }},
        {QStringLiteral("more"),
         [] {
             QzGlyph g;
             for (double x : {5.5, 12.0, 18.5})
                 circle(g.fill, x, 12, 1.9);
             return g;
         }},
        {QStringLiteral("paperclip"),
         [] {
             QPainterPath clip;
             clip.moveTo(15.5, 7);
             clip.lineTo(15.5, 16);
             clip.arcTo(QRectF(8.5, 12.5, 7, 7), 0, -180);
             clip.lineTo(8.5, 6);
             clip.arcTo(QRectF(8.5, 3.5, 5, 5), 180, -180);
             clip.lineTo(13.5, 15.5);
             clip.arcTo(QRectF(10.5, 14, 3, 3), 0, -180);
             clip.lineTo(10.5, 8);
             QzGlyph g;
             g.stroke = rotatedAboutCentre(clip, 40);
             return g;
         }},
        {QStringLiteral("pencil"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polygon(p, {{4, 20}, {4.8, 15.8}, {15.5, 5.1}, {18.9, 8.5}, {8.2, 19.2}});
                 polyline(p, {{13.2, 7.4}, {16.6, 10.8}});
             });
         }},
        // Unpinned, the pin leans; pinned, it stands upright and filled: the two read apart at
        // a glance, not only by the little area that the fill adds.
        {QStringLiteral("pin"),
         [] {
             QPainterPath upright;
             pinOutline(upright);
             QzGlyph g;
             g.stroke = QTransform().translate(12, 12).rotate(40).translate(-12, -12).map(upright);
             return g;
         }},
        {QStringLiteral("pin-filled"),
         [] {
             QzGlyph g;
             pinOutline(g.stroke);
             polygon(g.fill, {{9, 3}, {15, 3}, {14, 4.5}, {14, 9}, {17, 13}, {7, 13}, {10, 9}, {10, 4.5}});
             return g;
         }},
        {QStringLiteral("play"),
         [] {
             QzGlyph g;
             polygon(g.stroke, {{8, 5}, {19, 12}, {8, 19}});
             g.fill = g.stroke;
             return g;
         }},
        {QStringLiteral("plus"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{12, 5}, {12, 19}});
                 polyline(p, {{5, 12}, {19, 12}});
             });
         }},
        {QStringLiteral("refresh"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 arc(p, 12, 12, 8, 40, 290);
                 // The head sits where the arc starts, pointing the way it turns.
                 polyline(p, {{19.5, 3.5}, {18.2, 6.9}, {14.6, 6.2}});
             });
         }},
        {QStringLiteral("search"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 circle(p, 11, 11, 6.5);
                 polyline(p, {{16, 16}, {20, 20}});
             });
         }},
        {QStringLiteral("settings"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 circle(p, 12, 12, 3);
                 circle(p, 12, 12, 8);
             });
         }},
        {QStringLiteral("share"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{8.5, 9}, {5.5, 9}, {5.5, 21}, {18.5, 21}, {18.5, 9}, {15.5, 9}});
                 polyline(p, {{12, 3}, {12, 14.5}});
                 polyline(p, {{8.5, 6.5}, {12, 3}, {15.5, 6.5}});
             });
         }},
        {QStringLiteral("shield-lock"),
         [] {
             QzGlyph g;
             QPainterPath &p = g.stroke;
             p.moveTo(12, 2.5);
             p.lineTo(20, 5.5);
             p.lineTo(20, 11);
             p.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
             p.cubicTo(7.5, 19.5, 4, 16, 4, 11);
             p.lineTo(4, 5.5);
             p.closeSubpath();
             p.addPath(rounded(QRectF(9, 11, 6, 5), 1));
             p.moveTo(10.2, 11);
             p.arcTo(QRectF(10.2, 7.8, 3.6, 4.4), 180, -180);
             return g;
         }},
        {QStringLiteral("stack"),
         [] {
             QzGlyph g;
             g.stroke = rounded(QRectF(3, 8, 13, 13), 2);
             g.stroke.moveTo(8, 8);
             g.stroke.lineTo(8, 5);
             g.stroke.quadTo(8, 3, 10, 3);
             g.stroke.lineTo(19, 3);
             g.stroke.quadTo(21, 3, 21, 5);
             g.stroke.lineTo(21, 14);
             g.stroke.quadTo(21, 16, 19, 16);
             g.stroke.lineTo(16, 16);
             return g;
         }},
        {QStringLiteral("stop-circle"),
         [] {
             QzGlyph g;
             circle(g.stroke, 12, 12, 9);
             g.fill = rounded(QRectF(9, 9, 6, 6), 1);
             return g;
         }},
        {QStringLiteral("sun"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 circle(p, 12, 12, 4);
                 for (int i = 0; i < 8; ++i) {
                     const QLineF ray = QLineF::fromPolar(9, i * 45.0).translated(12, 12);
                     const QLineF inner = QLineF::fromPolar(6.8, i * 45.0).translated(12, 12);
                     polyline(p, {inner.p2(), ray.p2()});
                 }
             });
         }},
        {QStringLiteral("terminal"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{5, 7}, {10, 12}, {5, 17}});
                 polyline(p, {{12, 17}, {19, 17}});
             });
         }},
        {QStringLiteral("trash"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polyline(p, {{4, 7}, {20, 7}});
                 polyline(p, {{9, 7}, {9, 4}, {15, 4}, {15, 7}});
                 polyline(p, {{6, 7}, {7, 20}, {17, 20}, {18, 7}});
             });
         }},
        {QStringLiteral("warning"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 polygon(p, {{12, 3.5}, {21.5, 20}, {2.5, 20}});
                 polyline(p, {{12, 9.5}, {12, 14}});
                 dot(p, 12, 17);
             });
         }},
        {QStringLiteral("wifi-off"),
         [] {
             return strokeOnly([](QPainterPath &p) {
                 arc(p, 12, 18, 4, 45, 90);
                 arc(p, 12, 18, 8, 45, 90);
                 arc(p, 12, 18, 12, 50, 80);
                 dot(p, 12, 18.5);
                 polyline(p, {{3.5, 3.5}, {20.5, 20.5}});
             });
         }},
    };
    return glyphs;
}

} // namespace

std::optional<QzGlyph> qzGlyph(QStringView name)
{
    const auto &glyphs = catalogue();
    const auto it = glyphs.constFind(name.toString());
    if (it == glyphs.constEnd())
        return std::nullopt;
    return (*it)();
}

QStringList qzGlyphNames()
{
    QStringList names = catalogue().keys();
    names.sort();
    return names;
}

bool paintQzGlyph(QPainter *painter, const QRectF &box, QStringView name, const QColor &color)
{
    const std::optional<QzGlyph> glyph = qzGlyph(name);
    if (!glyph)
        return false;
    const double side = std::min(box.width(), box.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    if (!glyph->fill.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawPath(glyph->fill);
    }
    QPen pen(color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(glyph->stroke);
    painter->restore();
    return true;
}

} // namespace quenmar::ui
