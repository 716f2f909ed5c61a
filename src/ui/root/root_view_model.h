#pragma once

// The root view's model. Until start-up and the router exist, the root view is a placeholder
// that names the application.

#include "ui/view_model/view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenmar::ui {

// Not final: the QML type registration derives from every registered type. The base is named
// in full: Qt 6.4's type registrar does not look names up in the enclosing namespace.
class RootViewModel : public quenmar::ui::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made in C++ and handed to RootView.")
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    explicit RootViewModel(QObject *parent = nullptr);

    // The application's name, as the window and the root view show it.
    QString title() const;
};

} // namespace quenmar::ui
