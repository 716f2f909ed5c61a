#pragma once

// The one conversion from a workspace's stored colour text to the colour every view paints it
// with, and the colours the workspace sheets offer.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace quenmar {

// The colours offered for a new workspace, in order; the first is the default.
QStringList workspaceColorPresets();
inline constexpr char kDefaultWorkspaceColor[] = "#F2545B";

// One leading "#" is dropped; the rest must be exactly six characters that read as a base-16
// integer (digits in either case; a leading "+" or "-" is its sign and counts among the six).
// Then the opaque colour (0xAARRGGBB) whose red, green and blue are bits 16-23, 8-15 and 0-7 of
// that integer (two's complement for a negative one); otherwise `fallback`.
uint32_t workspaceColor(const QString &text, uint32_t fallback);

} // namespace quenmar
