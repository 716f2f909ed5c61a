#pragma once

// Making a view together with its view model. A view declares
//     required property SomeViewModel viewModel
// and gets it here, from C++, when it is created: a view model is never a singleton or a
// context property, so two views of one kind never share state by accident, and a view made
// without its view model fails to load instead of showing empty.

#include "ui/view_model/view_model.h"

#include <QString>

#include <memory>

class QQmlEngine;

namespace quenmar::ui {

// Creates the QML type `typeName` of the module `module` (which the engine must know, see
// registerQmlModules) with `viewModel` as its property "viewModel". The view takes the view
// model as its child, so both end together. On failure the component's errors are logged,
// the view model is deleted and null is returned.
QObject *createView(QQmlEngine &engine, const QString &module, const QString &typeName,
                    std::unique_ptr<ViewModel> viewModel);

} // namespace quenmar::ui
