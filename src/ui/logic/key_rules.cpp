#include "ui/logic/key_rules.h"

#include "ui/logic/console_menus.h"

namespace quenmar::termpane {

namespace {

constexpr Qt::KeyboardModifiers kChordMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// A sequence of the menus in portable text ("Ctrl+Shift+C"): modifiers, then a letter.
// Anything else is not a pane operation's key.
std::optional<PaneKey> paneKeyOf(const QString &text)
{
    PaneKey out;
    out.text = text;
    QStringList parts = text.split(QLatin1Char('+'));
    const QString key = parts.takeLast();
    for (const QString &m : parts) {
        if (m == QLatin1String("Ctrl"))
            out.modifiers |= Qt::ControlModifier;
        else if (m == QLatin1String("Shift"))
            out.modifiers |= Qt::ShiftModifier;
        else if (m == QLatin1String("Alt"))
            out.modifiers |= Qt::AltModifier;
        else
            return std::nullopt;
    }
    if (key.size() == 1 && key.at(0) >= QLatin1Char('A') && key.at(0) <= QLatin1Char('Z'))
        out.key = Qt::Key_A + (key.at(0).unicode() - 'A');
    else
        return std::nullopt;
    return out;
}

PaneOpDef paneOpOf(PaneOp op, DeskCommand command)
{
    PaneOpDef def{op, paneOpId(op), QString(), {}};
    if (const ConsoleMenuItem *item = consoleMenuItem(command)) {
        def.label = item->label;
        for (const QString &text : item->linux) {
            if (const auto key = paneKeyOf(text))
                def.keys << *key;
        }
    }
    return def;
}

} // namespace

const QList<PaneOpDef> &paneOperations()
{
    // The console menus' items of these commands: one table, whose keys the host registers once.
    static const QList<PaneOpDef> ops = {
        paneOpOf(PaneOp::Copy, DeskCommand::copy),
        paneOpOf(PaneOp::Paste, DeskCommand::paste),
        paneOpOf(PaneOp::Find, DeskCommand::find),
        paneOpOf(PaneOp::PasteImage, DeskCommand::pasteImage),
        paneOpOf(PaneOp::AttachFiles, DeskCommand::attachFiles),
    };
    return ops;
}

std::optional<PaneOp> paneOperationFor(int key, Qt::KeyboardModifiers modifiers)
{
    const auto mods = modifiers & kChordMask;
    for (const PaneOpDef &def : paneOperations()) {
        for (const PaneKey &k : def.keys) {
            if (k.key == key && k.modifiers == mods)
                return def.op;
        }
    }
    return std::nullopt;
}

bool terminalClaimsKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (isModifierKey(key) || paneOperationFor(key, modifiers))
        return false;
    const auto mods = modifiers & kChordMask;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape)
        return !(ctrl && (shift || alt));
    if (ctrl && (shift || alt))
        return false;
    if (ctrl) {
        switch (key) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Equal:
        case Qt::Key_Minus:
        case Qt::Key_Comma:
            return false;
        default:
            return true;
        }
    }
    if (alt)
        return !(key >= Qt::Key_1 && key <= Qt::Key_9);
    return false;
}

} // namespace quenmar::termpane
