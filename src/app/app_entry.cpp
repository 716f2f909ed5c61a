#include "app/app_entry.h"

#include "ui/root/root_view_model.h"
#include "ui/view_model/view_factory.h"
#include "ui_module.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QtGlobal>

extern "C" __attribute__((visibility("default"))) QQuickItem *quenmar_app_start(QQmlEngine *engine,
                                                                                 quenmar::channels::BinaryMessenger *messenger)
{
    Q_UNUSED(messenger);
    if (!engine)
        return nullptr;
    quenmar::ui::registerQmlModules(engine);
    QObject *root = quenmar::ui::createView(*engine, QStringLiteral("Quenmar.Root"), QStringLiteral("RootView"),
                                            std::make_unique<quenmar::ui::RootViewModel>());
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item)
        delete root;
    return item;
}
