#pragma once

#include "core/account/app_lifecycle.h"
#include "core/native/lifecycle_signals.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace quenmar::ui {

// Placed around the root application view: shows its child unchanged and, while it exists,
// reports what the application's windows show to the lifecycle signals, and exposes the
// application's foreground flag and resume counter to QML. It is a thin face of the C++
// AppLifecycle, which holds the values and the reactions; start-up installs both objects once
// with install().
class QzLifecycle : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool foreground READ foreground NOTIFY foregroundChanged)
    Q_PROPERTY(int resumeTick READ resumeTick NOTIFY resumeTickChanged)

public:
    explicit QzLifecycle(QQuickItem *parent = nullptr);
    ~QzLifecycle() override;

    // The application's lifecycle and the Linux signals that feed it (either may be null).
    // Instances made afterwards use them; both must outlive every instance.
    static void install(AppLifecycle *lifecycle, LifecycleSignals *lifecycleSignals);

    bool foreground() const;
    int resumeTick() const;

    // What the windows show: active when the focus window is one of them, else inactive when
    // one is shown and not minimised, else hidden.
    static WindowPresence presenceOf(const QWindow *focus, const QList<QWindow *> &windows);

Q_SIGNALS:
    void foregroundChanged();
    void resumeTickChanged();

private:
    void watchWindows();
    void reportPresence();

    QPointer<AppLifecycle> m_lifecycle;
    QPointer<LifecycleSignals> m_signals;
};

} // namespace quenmar::ui
