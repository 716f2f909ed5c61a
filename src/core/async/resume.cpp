#include "core/async/resume.h"

#include <QCoreApplication>

namespace quenmar::async::detail {

void resumeFromEventLoop(std::coroutine_handle<> waiter)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    else
        waiter.resume();
}

} // namespace quenmar::async::detail
