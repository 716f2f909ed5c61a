#pragma once

#include "core/terminal/terminal_controller.h"
#include "core/terminal/terminal_model.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace quenmar::ui {

// The terminal model and controller as QML types (they live in the GUI-free core).
struct TerminalModelForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::terminal::TerminalModel)
    QML_NAMED_ELEMENT(TerminalModel)
    QML_UNCREATABLE("A TerminalView makes its own TerminalModel; others come from C++.")
};

struct TerminalControllerForeign
{
    Q_GADGET
    QML_FOREIGN(quenmar::terminal::TerminalController)
    QML_NAMED_ELEMENT(TerminalController)
    QML_UNCREATABLE("A TerminalController belongs to a TerminalView or is made in C++.")
};

} // namespace quenmar::ui
