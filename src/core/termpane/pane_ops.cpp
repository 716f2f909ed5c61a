#include "core/termpane/pane_ops.h"

#include <array>

namespace quenmar::termpane {

namespace {

struct OpName
{
    PaneOp op;
    const char *id;
};

constexpr std::array kOpNames{
    OpName{PaneOp::Copy, "copy"},
    OpName{PaneOp::Paste, "paste"},
    OpName{PaneOp::Find, "find"},
    OpName{PaneOp::PasteImage, "pasteImage"},
    OpName{PaneOp::AttachFiles, "attachFiles"},
};

} // namespace

QString paneOpId(PaneOp op)
{
    for (const OpName &name : kOpNames) {
        if (name.op == op)
            return QString::fromLatin1(name.id);
    }
    return QString();
}

std::optional<PaneOp> paneOpFromId(const QString &id)
{
    for (const OpName &name : kOpNames) {
        if (id == QLatin1String(name.id))
            return name.op;
    }
    return std::nullopt;
}

} // namespace quenmar::termpane
