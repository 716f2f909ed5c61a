#include "ui/root/root_view_model.h"

namespace quenmar::ui {

RootViewModel::RootViewModel(QObject *parent) : ViewModel(parent) {}

QString RootViewModel::title() const
{
    return QStringLiteral("quenmar");
}

} // namespace quenmar::ui
