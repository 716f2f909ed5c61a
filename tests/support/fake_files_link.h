#pragma once

// A FilesLink for tests: records requests and puts, and delivers the frames a test hands it.

#include "core/files/files_link.h"
#include "core/files/files_types.h"
#include "core/wire/strict_json.h"

#include <QObject>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace quenmar::testing {

class FakeFilesLink final : public QObject, public files::FilesLink
{
    Q_OBJECT

public:
    enum class PutOutcome { sent, filesError, otherError };

    struct Put
    {
        QString uploadId, folder, name;
        UploadSource source;
    };

    static constexpr qint64 kChunk = 196608;

    bool openFails = false;
    PutOutcome putOutcome = PutOutcome::sent;
    int putChunks = 2;
    // Reads the source chunk by chunk into `sent` (and sends one step per chunk) instead.
    bool readsChunks = false;
    QByteArray sent;
    std::function<void()> duringPut; // runs after the first chunk of a put
    QList<wire::Json> requests;
    QList<Put> puts;
    int opens = 0, closes = 0;
    bool listening() const { return bool(m_onFrame); }

    QCoro::Task<void> open() override
    {
        ++opens;
        if (openFails)
            throw std::runtime_error("no channel");
        co_return;
    }
    std::function<void()> listen(std::function<void(const QByteArray &)> onFrame) override
    {
        m_onFrame = std::move(onFrame);
        return [this] { m_onFrame = {}; };
    }
    void command(wire::OrderedJson request) override
    {
        requests.append(wire::Json::parse(request.dump()));
        m_keyOrders.append(keysOf(request));
        Q_EMIT commanded();
    }
    QCoro::Task<void> put(QString uploadId, QString folder, QString name, UploadSource source,
                          std::function<bool()> cancelled, std::function<void(double)> progress) override
    {
        puts.append({uploadId, folder, name, source});
        if (putOutcome == PutOutcome::filesError)
            throw files::FilesException(QStringLiteral("still connecting — try again in a moment"));
        if (putOutcome == PutOutcome::otherError)
            throw std::runtime_error("socket gone");
        const qint64 chunks = readsChunks ? std::max<qint64>(1, (source.size() + kChunk - 1) / kChunk) : putChunks;
        for (qint64 i = 0; i < chunks; ++i) {
            if (cancelled())
                co_return;
            if (readsChunks) // as the session does: each chunk read just before it goes
                sent += source.read(i * kChunk, std::min(kChunk, source.size() - i * kChunk));
            progress(double(i + 1) / double(chunks));
            if (i == 0 && duringPut)
                duringPut();
        }
    }
    QCoro::Task<void> close() override
    {
        ++closes;
        co_return;
    }

    void deliver(const QByteArray &frame)
    {
        if (m_onFrame)
            m_onFrame(frame);
    }
    QStringList keyOrder(int i) const { return m_keyOrders.value(i); }

Q_SIGNALS:
    void commanded();

private:
    static QStringList keysOf(const wire::OrderedJson &j)
    {
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys.append(QString::fromStdString(it.key()));
        return keys;
    }
    std::function<void(const QByteArray &)> m_onFrame;
    QList<QStringList> m_keyOrders;
};

// Reply frames as the daemon writes them.
inline QByteArray typedFrame(char type, const wire::Json &body)
{
    return QByteArray(1, type) + QByteArray::fromStdString(body.dump());
}
inline QByteArray chunkFrame(const QString &req, const QString &path, int64_t off, int64_t size, const QByteArray &data)
{
    wire::Json head = {{"req", req.toStdString()}, {"path", path.toStdString()}, {"off", off}, {"size", size}};
    return QByteArray(1, 2) + QByteArray::fromStdString(head.dump()) + '\n' + data;
}

} // namespace quenmar::testing
