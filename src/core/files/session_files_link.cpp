#include "core/files/session_files_link.h"

#include "core/files/files_types.h"
#include "core/session/session_errors.h"
#include "core/session/terminal_session.h"

#include "core/async/spawn.h"
#include "core/wire/strict_json.h"

namespace quenmar::files {

namespace {
const QString kFiles = QStringLiteral("files");
const QString kNoExchange = QStringLiteral("no file exchange on this machine");

} // namespace

SessionFilesLink::SessionFilesLink(TerminalSession *session) : m_session(session) {}

QCoro::Task<void> SessionFilesLink::open()
{
    QPointer<TerminalSession> session = m_session;
    if (!session)
        throw FilesException(kNoExchange);
    co_await session->attach(kFiles);
    if (!session)
        throw FilesException(kNoExchange);
    const bool keyed = co_await session->keyed();
    if (!keyed)
        throw FilesException(kNoExchange);
}

std::function<void()> SessionFilesLink::listen(std::function<void(const QByteArray &)> onFrame)
{
    if (!m_session)
        return [] {};
    // The channel's own listener: terminal output on other channels never passes through here.
    auto subscription = std::make_shared<StreamSubscription>(
        m_session->watchOutput(m_session.data(), kFiles, [onFrame = std::move(onFrame)](const OutputEvent &event) {
            if (!event.bytes.isEmpty()) // a size event carries no frame
                onFrame(event.bytes);
        }));
    return [subscription] { subscription->cancel(); };
}

void SessionFilesLink::command(wire::OrderedJson request)
{
    if (!m_session)
        return;
    // Nobody waits for a request; a lost one shows as a missing answer.
    async::spawn(m_session->command(std::move(request)), async::ignoreError);
}

QCoro::Task<void> SessionFilesLink::put(QString uploadId, QString folder, QString name, UploadSource source,
                                        std::function<bool()> cancelled, std::function<void(double)> progress)
{
    QPointer<TerminalSession> session = m_session;
    if (!session)
        throw FilesException(QStringLiteral("not connected"));
    wire::OrderedJson header;
    header["t"] = "files-put";
    header["path"] = folder.toStdString();
    header["name"] = name.toStdString();
    try {
        co_await session->putChunks(uploadId, std::move(source), std::move(header), std::move(cancelled),
                                    std::move(progress));
    } catch (const UploadError &e) {
        throw FilesException(e.message());
    }
}

QCoro::Task<void> SessionFilesLink::close()
{
    QPointer<TerminalSession> session = m_session;
    if (session)
        co_await session->detach(kFiles);
}

} // namespace quenmar::files
