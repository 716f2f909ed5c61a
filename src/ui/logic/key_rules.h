#pragma once

// Which keys a terminal keeps for its program, and the pane operations the application binds.
//
// A terminal claims (in the shortcut-override pass, before any application shortcut sees
// them) the keys it sends to its program: Tab, Backtab, Esc and every Ctrl or Alt chord, except
// the chords the application binds for itself: Ctrl+Shift and Ctrl+Alt chords,
// Ctrl+PgUp/PgDn (sessions), Ctrl+= / Ctrl+- (font size), Ctrl+, (settings), Alt+1..9
// (places) and every sequence of the pane operations below.

#include "core/termpane/pane_ops.h"

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

namespace quenmar::termpane {

struct PaneKey
{
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text; // as a key sequence reads it, e.g. "Ctrl+Shift+C"
};

struct PaneOpDef
{
    PaneOp op;
    QString id;    // paneOpId(op)
    QString label; // the menu item's label
    QList<PaneKey> keys;
};

// The pane operations: the console menus' editing items (their labels and Linux sequences), so
// the keys are the menus' and the host registers each once. They act on the focused pane.
const QList<PaneOpDef> &paneOperations();
// The operation a key with modifiers runs, if any.
std::optional<PaneOp> paneOperationFor(int key, Qt::KeyboardModifiers modifiers);
// Whether the terminal view claims the key for its program.
bool terminalClaimsKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace quenmar::termpane
