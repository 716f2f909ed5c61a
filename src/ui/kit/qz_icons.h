#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>

#include <optional>

class QPainter;

namespace quenmar::ui {

// One line icon of the kit on a 24-unit grid: an outline stroked 2 units wide with round ends
// and joins, and an optional solid part painted under it in the same colour.
struct QzGlyph
{
    QPainterPath stroke;
    QPainterPath fill;
};

// The icon of a name, or nothing for a name the kit does not draw. Names are lower case words
// joined by "-": "arrow-left", "folder-plus", "bell-off", …
std::optional<QzGlyph> qzGlyph(QStringView name);

// Every name the kit draws, sorted.
QStringList qzGlyphNames();

// Paints the icon of a name centred in a box, scaled to the box's shorter side. Paints
// nothing and answers false for an unknown name.
bool paintQzGlyph(QPainter *painter, const QRectF &box, QStringView name, const QColor &color);

} // namespace quenmar::ui
