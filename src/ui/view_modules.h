#pragma once

namespace quenmar::ui {

// Registers the QML types of the view-model base and of every feature module made with
// quenmar_add_view_module (the source is generated at configure time). Call once per process;
// registerQmlModules does.
void registerViewModules();

} // namespace quenmar::ui
