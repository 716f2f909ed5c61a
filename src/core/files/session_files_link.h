#pragma once

#include "core/files/files_link.h"

#include <QPointer>

namespace quenmar {
class TerminalSession;
}

namespace quenmar::files {

// The file exchange over a machine's session engine and its "files" channel. The session is
// not owned: its connection owns it, and a new link is made for every new session.
class SessionFilesLink final : public FilesLink
{
public:
    explicit SessionFilesLink(TerminalSession *session);

    // Attaches "files" and waits for its key; FilesException when there is none.
    QCoro::Task<void> open() override;
    std::function<void()> listen(std::function<void(const QByteArray &)> onFrame) override;
    void command(wire::OrderedJson request) override;
    // The session's chunked put; its upload errors come back as FilesException.
    QCoro::Task<void> put(QString uploadId, QString folder, QString name, UploadSource source,
                          std::function<bool()> cancelled, std::function<void(double)> progress) override;
    QCoro::Task<void> close() override;

private:
    QPointer<TerminalSession> m_session;
};

} // namespace quenmar::files
