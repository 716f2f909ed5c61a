#include "ui/ui_module.h"

#include "ui/kit/qz_fonts.h"
#include "ui/view_modules.h"

#include <QQmlEngine>

void qml_register_types_Quenmar_Terminal();
void qml_register_types_Quenmar_Kit();

namespace quenmar::ui {

void registerQmlModules(QQmlEngine *engine)
{
    static const bool registered = [] {
        registerViewModules();
        qml_register_types_Quenmar_Terminal();
        qml_register_types_Quenmar_Kit();
        quenmar::ui::loadQzFonts();
        return true;
    }();
    Q_UNUSED(registered);
    if (engine && !engine->importPathList().contains(QStringLiteral("qrc:/")))
        engine->addImportPath(QStringLiteral("qrc:/"));
}

} // namespace quenmar::ui
