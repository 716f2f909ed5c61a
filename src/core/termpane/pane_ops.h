#pragma once

// The operations the application runs on the focused terminal pane, and the stable ids they
// travel under from the host's menus and keys. Their labels and keys are the console menus'
// (ui/logic/key_rules.h).

#include <QString>

#include <optional>

namespace quenmar::termpane {

enum class PaneOp { Copy, Paste, Find, PasteImage, AttachFiles };

// "copy", "paste", "find", "pasteImage", "attachFiles".
QString paneOpId(PaneOp op);
// The operation of an id; nothing for an id that names none.
std::optional<PaneOp> paneOpFromId(const QString &id);

} // namespace quenmar::termpane
