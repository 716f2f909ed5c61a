#pragma once

// What a terminal pane needs of its machine's session engine: the narrow seam between
// TerminalPaneController and TerminalSession, so the controller can be driven by a recording
// fake in tests. engineLink() adapts a live engine.

#include "core/session/session_model.h"
#include "core/session/terminal_session.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quenmar::termpane {

class PaneLink
{
public:
    virtual ~PaneLink() = default;
    // The engine behind the link: two links with the same engine are the same wiring.
    virtual const void *engine() const = 0;
    virtual QCoro::Task<void> attach(QString sessionId) = 0;
    // Detaches without anyone waiting for it.
    virtual void detach(const QString &sessionId) = 0;
    virtual void resize(const QString &sessionId, int cols, int rows) = 0;
    virtual void focus(const QString &sessionId, int cols, int rows) = 0;
    virtual void sendInput(const QString &sessionId, const QByteArray &bytes) = 0;
    // Answers the remote path; raises UploadError.
    virtual QCoro::Task<QString> uploadFile(QString sessionId, QByteArray bytes, std::function<void(double)> progress,
                                            QString ext) = 0;
    // Every output event of the machine (all sessions) until the subscription ends.
    virtual StreamSubscription watchOutput(QObject *context, std::function<void(const OutputEvent &)> onEvent) = 0;
    // Any event: the machine's key changed.
    virtual StreamSubscription watchSecurity(QObject *context, std::function<void()> onEvent) = 0;
};

using PaneLinkPtr = std::shared_ptr<PaneLink>;

// A link over a live engine; it keeps the engine alive while the pane uses it.
PaneLinkPtr engineLink(std::shared_ptr<TerminalSession> engine);

} // namespace quenmar::termpane
