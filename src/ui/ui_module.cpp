#include "ui_module.h"

#include <QQmlEngine>

void qml_register_types_Quenmar_App();
void qml_register_types_Quenmar_Terminal();

namespace quenmar::ui {

void registerQmlModules(QQmlEngine *engine)
{
    static const bool registered = [] {
        qml_register_types_Quenmar_App();
        qml_register_types_Quenmar_Terminal();
        return true;
    }();
    Q_UNUSED(registered);
    if (engine && !engine->importPathList().contains(QStringLiteral("qrc:/")))
        engine->addImportPath(QStringLiteral("qrc:/"));
}

} // namespace quenmar::ui
