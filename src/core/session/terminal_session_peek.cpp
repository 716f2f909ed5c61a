// TerminalSession: the work for sessions this client has not attached. The peek key pair,
// answers to unattached sessions, agent questions, last lines, chat logs and uploads through
// the peek pair join the engine here; until the peek pair exists nothing is addressed to it.

#include "session/terminal_session.h"

namespace quenmar {

bool TerminalSession::isPeekPub(const QString &forPub) const
{
    return m_peekPubB64 && *m_peekPubB64 == forPub;
}

QCoro::Task<void> TerminalSession::onPeekKeys(const wire::Json &)
{
    // No peek pair is created yet, so no key message can be addressed to one.
    co_return;
}

QCoro::Task<void> TerminalSession::onAsk(const QString &sessionId, const QString &)
{
    // A new (or cleared) question replaces whatever was pending for the session.
    forgetAsk(sessionId);
    co_return;
}

QCoro::Task<void> TerminalSession::onLast(const QString &, const QString &)
{
    co_return;
}

QCoro::Task<void> TerminalSession::onChat(const QString &, const wire::Json &)
{
    co_return;
}

void TerminalSession::forgetAsk(const QString &sessionId)
{
    if (sessionId.isEmpty())
        return;
    m_askGeneration[sessionId] += 1;
    m_pendingAsks.remove(sessionId);
}

QCoro::Task<void> TerminalSession::openPendingForKey(const QString &)
{
    co_return;
}

void TerminalSession::onUploadEvent(const QString &, const wire::Json &)
{
}

void TerminalSession::requestChatsForWatchers()
{
}

void TerminalSession::disposePeekWork()
{
}

} // namespace quenmar
