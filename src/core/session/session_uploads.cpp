#include "core/session/session_uploads.h"

#include "core/session/session_errors.h"
#include "core/session/upload_name.h"
#include "core/wire/lenient_json.h"

#include "core/crypto/primitives.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QRandomGenerator>

namespace quenmar {

using wire::Json;
using wire::OrderedJson;
using wire::stringOf;

namespace {

// Characters no stored path may hold: the C0 and C1 controls, DEL, and the line and paragraph
// separators. Anything else is a legitimate folder name (a space, "~", "@", ":", a non-ASCII
// letter, even a quote); the views type the path shell-quoted or inside a bracketed paste.
bool isControlOrBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

void failTable(QHash<QString, async::Completer<QString>> &table, const QString &text)
{
    auto taken = std::move(table);
    table.clear();
    for (auto &answer : taken)
        answer.fail(UploadError(text));
}

} // namespace

SessionUploads::SessionUploads(const ChannelTable &channels, Engine engine, Timings timings)
    : m_channels(channels), m_engine(std::move(engine)), m_timings(timings)
{
}

QString SessionUploads::newUploadId()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString id = QStringLiteral("u-");
    for (int i = 0; i < 8; ++i)
        id += QChar::fromLatin1(alphabet[QRandomGenerator::global()->bounded(36)]);
    return id;
}

bool SessionUploads::plausibleUploadPath(const QString &path)
{
    if (path.size() > 4096 || !path.startsWith(u'/'))
        return false;
    for (const QChar c : path) {
        if (isControlOrBreak(c))
            return false;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0) // at least one directory before the file name
        return false;
    return isUploadName(QStringView(path).mid(slash + 1));
}

QCoro::Task<QByteArray> SessionUploads::peekKeyFor(QString sessionId)
{
    QPointer<SessionUploads> self(this);
    if (const QByteArray known = m_engine.peekKey(sessionId); !known.isEmpty())
        co_return known;
    if (m_engine.disposed())
        throw UploadError(QStringLiteral("not connected"));
    async::Completer<QByteArray> waiter;
    m_peekKeyWaiters[sessionId].append(waiter);
    co_await m_engine.requestPeek(sessionId);
    const std::optional<QByteArray> key = co_await waiter.waitFor(m_timings.peekKey);
    if (!key) {
        if (self) {
            auto it = m_peekKeyWaiters.find(sessionId);
            if (it != m_peekKeyWaiters.end()) {
                // Only this wait ends here; other callers keep waiting for the same key.
                it->removeIf([&](const async::Completer<QByteArray> &w) { return w.sameAs(waiter); });
                if (it->isEmpty())
                    m_peekKeyWaiters.erase(it);
            }
        }
        throw UploadError(QStringLiteral("could not reach the machine"));
    }
    co_return *key;
}

void SessionUploads::peekKeyArrived(const QString &sessionId, const QByteArray &key)
{
    for (auto &waiter : m_peekKeyWaiters.take(sessionId))
        waiter.complete(key);
}

QCoro::Task<QString> SessionUploads::uploadFile(QString sessionId, QByteArray bytes,
                                                std::function<void(double)> onProgress, QString ext)
{
    QPointer<SessionUploads> self(this);
    if (bytes.size() > kMaxUpload)
        throw UploadError(QStringLiteral("file too large (max 10 MiB)"));
    if (m_engine.disposed())
        throw UploadError(QStringLiteral("not connected"));
    if (m_engine.lost())
        throw UploadError(QStringLiteral("session closed"));

    QByteArray key;
    QByteArray pub;
    SessionChannelPtr chan = m_channels.value(sessionId);
    if (chan && chan->crypto.hasPair()) {
        if (chan->failed || !chan->crypto.hasKey())
            throw UploadError(QStringLiteral("still connecting — try again in a moment"));
        key = chan->crypto.key();
        pub = chan->crypto.pub();
    } else {
        chan.reset();
        if (m_engine.blocked())
            throw UploadError(QStringLiteral("machine fingerprint changed"));
        key = co_await peekKeyFor(sessionId);
        if (!self)
            throw UploadError(QStringLiteral("session closed"));
        pub = m_engine.peekPub();
    }

    const QString uploadId = newUploadId();
    async::Completer<QString> answer;
    if (chan)
        chan->uploads.insert(uploadId, answer);
    else
        m_peekUploads[sessionId].insert(uploadId, answer);
    // Whether the upload still waits in its table: an early answer or a failure takes it out.
    const auto waiting = [&]() -> bool {
        if (!self)
            return false;
        if (chan)
            return chan->uploads.contains(uploadId);
        const auto it = m_peekUploads.constFind(sessionId);
        return it != m_peekUploads.constEnd() && it->contains(uploadId);
    };
    const auto forget = [&] {
        if (!self)
            return;
        if (chan) {
            chan->uploads.remove(uploadId);
            return;
        }
        auto it = m_peekUploads.find(sessionId);
        if (it != m_peekUploads.end()) {
            it->remove(uploadId);
            if (it->isEmpty())
                m_peekUploads.erase(it);
        }
    };

    try {
        const QString pubB64 = crypto::b64(pub);
        const qsizetype count = std::max<qsizetype>(1, (bytes.size() + kChunkSize - 1) / kChunkSize);
        for (qsizetype i = 0; i < count && waiting(); ++i) {
            const QByteArray chunk = bytes.mid(i * kChunkSize, kChunkSize);
            const QByteArray box = sealUploadChunk(key, sessionId, uploadId, uint64_t(i), pub, chunk);
            OrderedJson body;
            body["t"] = "upload";
            body["upload"] = wire::toStd(uploadId);
            body["ext"] = wire::toStd(ext);
            body["seq"] = int64_t(i);
            body["last"] = i == count - 1;
            body["pub"] = wire::toStd(pubB64);
            body["data"] = wire::toStd(crypto::b64(box));
            co_await m_engine.send(sessionId, std::move(body));
            if (!self)
                throw UploadError(QStringLiteral("session closed"));
            if (onProgress)
                onProgress(double(i + 1) / double(count));
            if (i + 1 < count) {
                // Let answers in: an early refusal ends the sending.
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (!self)
                    throw UploadError(QStringLiteral("session closed"));
            }
        }
        const std::optional<QString> path = co_await answer.waitFor(m_timings.uploadAnswer);
        if (!self)
            throw UploadError(QStringLiteral("session closed"));
        if (!path)
            throw UploadError(QStringLiteral("no response from daemon"));
        forget();
        co_return *path;
    } catch (...) {
        forget();
        throw;
    }
}

void SessionUploads::onUploadEvent(const QString &channel, const Json &msg)
{
    const QString forPub = stringOf(msg, "forPub").value_or(QString());
    const QString uploadId = stringOf(msg, "upload").value_or(QString());
    std::optional<async::Completer<QString>> answer;
    const SessionChannelPtr chan = m_channels.value(channel);
    const std::optional<QString> peekPub = m_engine.peekPubB64();
    if (chan && !chan->failed && chan->crypto.isOwnPub(forPub)) {
        if (chan->uploads.contains(uploadId))
            answer = chan->uploads.take(uploadId);
    } else if (peekPub && forPub == *peekPub && !m_engine.blocked()) {
        auto it = m_peekUploads.find(channel);
        if (it != m_peekUploads.end() && it->contains(uploadId))
            answer = it->take(uploadId);
    }
    if (!answer || answer->isCompleted())
        return;
    if (stringOf(msg, "t") == QStringLiteral("uploaded")) {
        const auto path = stringOf(msg, "path");
        if (path && plausibleUploadPath(*path))
            answer->complete(*path);
        else
            answer->fail(UploadError(QStringLiteral("daemon returned an invalid upload path")));
    } else {
        const auto message = stringOf(msg, "message");
        answer->fail(UploadError(message ? *message : QStringLiteral("upload failed")));
    }
}

void SessionUploads::rejectPendingUploads(SessionChannel &chan, const QString &text)
{
    failTable(chan.uploads, text);
}

void SessionUploads::failPeekUploads(const QString &text)
{
    auto uploads = std::move(m_peekUploads);
    m_peekUploads.clear();
    for (auto &table : uploads)
        failTable(table, text);
}

void SessionUploads::failPeekWork(const QString &text)
{
    failPeekUploads(text);
    auto waiters = std::move(m_peekKeyWaiters);
    m_peekKeyWaiters.clear();
    for (auto &list : waiters) {
        for (auto &waiter : list)
            waiter.fail(UploadError(text));
    }
}

void SessionUploads::failAll(const QString &text)
{
    for (const SessionChannelPtr &chan : std::as_const(m_channels))
        rejectPendingUploads(*chan, text);
    failPeekUploads(text);
}

} // namespace quenmar
