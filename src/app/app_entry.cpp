#include "app/app_entry.h"

#include "ui_module.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>
#include <QtGlobal>

extern "C" __attribute__((visibility("default"))) QQuickItem *quenmar_app_start(QQmlEngine *engine,
                                                                                 quenmar::channels::BinaryMessenger *messenger)
{
    Q_UNUSED(messenger);
    if (!engine)
        return nullptr;
    quenmar::ui::registerQmlModules(engine);
    QQmlComponent component(engine);
    component.setData("import Quenmar.App\nMain {}\n", QUrl(QStringLiteral("qrc:/quenmar-root.qml")));
    QObject *root = component.create();
    if (!root) {
        qWarning("quenmar: the root view failed to load: %s", qPrintable(component.errorString()));
        return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item)
        delete root;
    return item;
}
