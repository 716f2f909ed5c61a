#include "core/relay/relay.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <vector>

namespace quenmar::relay {

struct Relay::Outbox
{
    Relay::SendFunction send;
    std::vector<QByteArray> queued;
    bool ready = false;
    bool failed = false;
    bool closed = false;
};

namespace {

QCoro::Task<std::optional<Frame>> readNext(std::shared_ptr<MessageStream> incoming)
{
    for (;;) {
        MessageStream::Event event = co_await incoming->next();
        switch (event.kind) {
        case MessageStream::Event::Kind::End:
            co_return std::nullopt;
        case MessageStream::Event::Kind::Error:
            throw RelayError(event.error);
        case MessageStream::Event::Kind::Message:
            if (auto frame = decodeFrame(event.bytes))
                co_return frame;
            break; // too short for a frame: dropped
        }
    }
}

QCoro::AsyncGenerator<Frame> generate(std::shared_ptr<MessageStream> incoming)
{
    for (;;) {
        auto frame = co_await readNext(incoming);
        if (!frame)
            co_return;
        co_yield std::move(*frame);
    }
}

QCoro::Task<void> nothing()
{
    co_return;
}

struct SocketDeleter
{
    void operator()(QWebSocket *socket) const
    {
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
};

QCoro::Task<void> closeSocket(std::shared_ptr<QWebSocket> socket)
{
    using namespace std::chrono_literals;
    if (socket->state() == QAbstractSocket::UnconnectedState)
        co_return;
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->close();
    else
        socket->abort();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket.get(), &QWebSocket::disconnected, 5s);
    // A peer that never answers the closing handshake does not hold us up.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
}

} // namespace

Relay::Relay(std::shared_ptr<MessageStream> incoming, std::shared_ptr<Outbox> outbox, CloseFunction close,
             std::shared_ptr<ReadySignal> ready)
    : m_incoming(std::move(incoming)), m_outbox(std::move(outbox)), m_close(std::move(close)), m_ready(std::move(ready))
{
}

Relay::~Relay() = default;

std::unique_ptr<Relay> Relay::fromParts(std::shared_ptr<MessageStream> incoming, SendFunction send, CloseFunction close,
                                        std::shared_ptr<ReadySignal> ready)
{
    auto outbox = std::make_shared<Outbox>();
    outbox->send = std::move(send);
    ready->onSettled([weak = std::weak_ptr<Outbox>(outbox)](bool completed) {
        const auto box = weak.lock();
        if (!box || box->closed)
            return;
        if (!completed) {
            box->failed = true;
            box->queued.clear();
            return;
        }
        box->ready = true;
        auto queued = std::exchange(box->queued, {});
        for (const QByteArray &message : queued)
            box->send(message);
    });
    return std::unique_ptr<Relay>(
        new Relay(std::move(incoming), std::move(outbox), std::move(close), std::move(ready)));
}

QUrl Relay::endpoint(const QString &relayBase, const QString &machineId, const QString &ticket)
{
    QString base = relayBase;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QByteArray query =
        "machine=" + QUrl::toPercentEncoding(machineId) + "&ticket=" + QUrl::toPercentEncoding(ticket);
    return QUrl(base + QStringLiteral("/term?") + QString::fromLatin1(query), QUrl::StrictMode);
}

QString Relay::baseFromApiBase(const QString &apiBase)
{
    if (apiBase.startsWith(QLatin1String("http")))
        return QStringLiteral("ws") + apiBase.mid(4);
    return apiBase;
}

std::unique_ptr<Relay> Relay::connect(const QString &relayBase, const QString &machineId, const QString &ticket)
{
    auto incoming = std::make_shared<MessageStream>();
    auto ready = std::make_shared<ReadySignal>();
    std::shared_ptr<QWebSocket> socket(new QWebSocket(), SocketDeleter{});
    QWebSocket *raw = socket.get();

    // The handlers hold the stream and the signal, never the socket, so nothing keeps the
    // socket alive but the Relay's send and close functions.
    QObject::connect(raw, &QWebSocket::connected, raw, [ready] { ready->complete(); });
    QObject::connect(raw, &QWebSocket::binaryMessageReceived, raw,
                     [incoming](const QByteArray &message) { incoming->addBinary(message); });
    QObject::connect(raw, &QWebSocket::textMessageReceived, raw,
                     [incoming](const QString &message) { incoming->addText(message); });
    QObject::connect(raw, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), raw,
                     [incoming, ready, raw](QAbstractSocket::SocketError) {
                         const QString message = raw->errorString();
                         ready->fail(message);
                         incoming->addError(message);
                         // Some failures (an unsupported scheme) leave the socket closed without a
                         // disconnected signal; the stream ends after the error all the same.
                         if (raw->state() == QAbstractSocket::UnconnectedState)
                             QTimer::singleShot(0, raw, [incoming] { incoming->end(); });
                     });
    QObject::connect(raw, &QWebSocket::disconnected, raw, [incoming, ready, raw] {
        ready->fail(QStringLiteral("the relay closed the connection"));
        // The socket reports its error after this signal; the end follows it.
        QTimer::singleShot(0, raw, [incoming] { incoming->end(); });
    });

    auto relay = fromParts(
        incoming, [socket](const QByteArray &message) { socket->sendBinaryMessage(message); },
        [socket]() { return closeSocket(socket); }, ready);
    raw->open(endpoint(relayBase, machineId, ticket));
    return relay;
}

bool Relay::isReady() const
{
    return m_outbox->ready && !m_outbox->closed;
}

bool Relay::isClosed() const
{
    return m_outbox->closed;
}

void Relay::send(std::uint8_t type, const QString &channel, const QByteArray &payload)
{
    const QByteArray message = encodeFrame(type, channel, payload);
    if (m_outbox->closed || m_outbox->failed)
        return;
    if (m_outbox->ready)
        m_outbox->send(message);
    else
        m_outbox->queued.push_back(message);
}

void Relay::data(const QString &channel, const QByteArray &payload)
{
    send(FrameType::data, channel, payload);
}

void Relay::sub(const QString &channel)
{
    send(FrameType::sub, channel, {});
}

void Relay::unsub(const QString &channel)
{
    send(FrameType::unsub, channel, {});
}

void Relay::presence(bool active)
{
    send(FrameType::presence, QString(), active ? QByteArray("{\"active\":true}") : QByteArray("{\"active\":false}"));
}

void Relay::ping()
{
    send(FrameType::ping, QString(), {});
}

QCoro::Task<void> Relay::close()
{
    m_outbox->closed = true;
    m_outbox->queued.clear();
    if (!m_close)
        return nothing();
    return m_close();
}

void Relay::stopReading()
{
    m_incoming->cancel();
}

QCoro::Task<std::optional<Frame>> Relay::next()
{
    return readNext(m_incoming);
}

QCoro::AsyncGenerator<Frame> Relay::frames()
{
    return generate(m_incoming);
}

} // namespace quenmar::relay
