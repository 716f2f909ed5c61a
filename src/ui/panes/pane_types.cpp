#include "ui/panes/pane_types.h"

namespace quenmar::ui {

QList<SpecialCap> PaneTables::row(int row)
{
    QList<SpecialCap> out;
    for (const auto &k : termpane::specialKeys()) {
        if (k.row == row)
            out.append(SpecialCap{k.id, k.label, k.semantics, k.repeats, k.strong});
    }
    return out;
}

} // namespace quenmar::ui
