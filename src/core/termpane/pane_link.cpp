#include "core/termpane/pane_link.h"

namespace quenmar::termpane {

namespace {

QCoro::Task<void> swallow(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

StreamSubscription connection(QMetaObject::Connection c)
{
    return StreamSubscription([c] { QObject::disconnect(c); });
}

class EngineLink final : public PaneLink
{
public:
    explicit EngineLink(std::shared_ptr<TerminalSession> engine) : m_engine(std::move(engine)) {}

    const void *engine() const override { return m_engine.get(); }
    QCoro::Task<void> attach(QString sessionId) override { return m_engine->attach(std::move(sessionId)); }
    void detach(const QString &sessionId) override { swallow(m_engine->detach(sessionId)); }
    void resize(const QString &sessionId, int cols, int rows) override { m_engine->resize(sessionId, cols, rows); }
    void focus(const QString &sessionId, int cols, int rows) override { m_engine->focus(sessionId, cols, rows); }
    void sendInput(const QString &sessionId, const QByteArray &bytes) override
    {
        m_engine->sendInput(sessionId, bytes);
    }
    QCoro::Task<QString> uploadFile(QString sessionId, QByteArray bytes, std::function<void(double)> progress,
                                    QString ext) override
    {
        return m_engine->uploadFile(std::move(sessionId), std::move(bytes), std::move(progress), std::move(ext));
    }
    StreamSubscription watchOutput(QObject *context, std::function<void(const OutputEvent &)> onEvent) override
    {
        return connection(QObject::connect(m_engine.get(), &TerminalSession::output, context, std::move(onEvent)));
    }
    StreamSubscription watchSecurity(QObject *context, std::function<void()> onEvent) override
    {
        return connection(QObject::connect(m_engine.get(), &TerminalSession::security, context,
                                           [f = std::move(onEvent)](const crypto::MitmError &) { f(); }));
    }

private:
    std::shared_ptr<TerminalSession> m_engine;
};

} // namespace

PaneLinkPtr engineLink(std::shared_ptr<TerminalSession> engine)
{
    return std::make_shared<EngineLink>(std::move(engine));
}

} // namespace quenmar::termpane
