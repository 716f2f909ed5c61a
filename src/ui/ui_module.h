#pragma once

class QQmlEngine;

namespace quenmar::ui {

// Registers every QML module of the UI library with an engine and sets its import path.
// Safe to call more than once.
void registerQmlModules(QQmlEngine *engine);

} // namespace quenmar::ui
