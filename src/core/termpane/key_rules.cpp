#include "core/termpane/key_rules.h"

namespace quenmar::termpane {

namespace {

constexpr Qt::KeyboardModifiers kChordMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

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

} // namespace

const QList<PaneOpDef> &paneOperations()
{
    static const QList<PaneOpDef> ops = {
        {PaneOp::Copy, QStringLiteral("copy"), QStringLiteral("Copy"),
         {{Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Ctrl+Shift+C")},
          {Qt::Key_Insert, Qt::ControlModifier, QStringLiteral("Ctrl+Ins")}}},
        {PaneOp::Paste, QStringLiteral("paste"), QStringLiteral("Paste"),
         {{Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Ctrl+Shift+V")},
          {Qt::Key_Insert, Qt::ShiftModifier, QStringLiteral("Shift+Ins")}}},
        {PaneOp::Find, QStringLiteral("find"), QStringLiteral("Find in scrollback"),
         {{Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Ctrl+Shift+F")}}},
        {PaneOp::PasteImage, QStringLiteral("pasteImage"), QStringLiteral("Paste image"),
         {{Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("Ctrl+Alt+V")}}},
        {PaneOp::AttachFiles, QStringLiteral("attachFiles"), QStringLiteral("Attach files…"),
         {{Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("Ctrl+Alt+A")}}},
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
        case Qt::Key_Plus:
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
