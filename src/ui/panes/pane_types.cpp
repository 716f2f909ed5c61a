#include "ui/panes/pane_types.h"

#include <QVariantMap>

namespace quenmar::ui {

QVariantList PaneTables::row(int row)
{
    QVariantList out;
    for (const auto &k : termpane::specialKeys()) {
        if (k.row == row)
            out << QVariantMap{{"id", k.id},
                               {"label", k.label},
                               {"semantics", k.semantics},
                               {"repeats", k.repeats},
                               {"strong", k.strong}};
    }
    return out;
}

} // namespace quenmar::ui
