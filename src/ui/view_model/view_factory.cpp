#include "ui/view_model/view_factory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace quenmar::ui {

namespace {
Q_LOGGING_CATEGORY(lcViews, "quenmar.ui.views")

// A child of the view, just before its view model: when the view goes, every other child the
// view still has (what it made after it was created: loaded parts, popups, pages) and the items
// its repeaters left for deletion go before the view model, so no binding is left reading a
// view model that is gone.
class ModelLast final : public QObject
{
public:
    ModelLast(QObject *view, QObject *model) : QObject(view), m_model(model) {}
    ~ModelLast() override
    {
        QObject *view = parent();
        if (!view)
            return;
        for (;;) {
            QObject *next = nullptr;
            for (QObject *child : view->children()) {
                if (child && child != this && child != m_model) {
                    next = child;
                    break;
                }
            }
            if (!next)
                break;
            delete next;
        }
        // The view's repeaters hand the items they made to deleteLater as they go, and those
        // items still read the view model: they go now, before it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QPointer<QObject> m_model;
};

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
    new ModelLast(view, viewModel.get());
    viewModel.release()->setParent(view);
    return view;
}

} // namespace quenmar::ui
