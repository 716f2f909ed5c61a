#include "ui/view_model/view_factory.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace quenmar::ui {

namespace {
Q_LOGGING_CATEGORY(lcViews, "quenmar.ui.views")
} // namespace

QObject *createView(QQmlEngine &engine, const QString &module, const QString &typeName,
                    std::unique_ptr<ViewModel> viewModel)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import %1\n%2 {}\n").arg(module, typeName).toUtf8(),
                      QUrl(QStringLiteral("qrc:/quenmar/views/%1.qml").arg(typeName)));
    QObject *view = nullptr;
    if (component.isReady())
        view = component.createWithInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue<QObject *>(viewModel.get())}});
    if (!view) {
        qCWarning(lcViews).noquote() << "the view" << typeName << "of" << module
                                     << "failed to load:" << component.errorString();
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(viewModel.get(), QQmlEngine::CppOwnership);
    viewModel.release()->setParent(view);
    return view;
}

} // namespace quenmar::ui
