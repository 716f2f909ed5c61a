#include "core/session/channel_aad.h"

#include <QtEndian>

namespace quenmar::aad {

QByteArray counterBytes(uint64_t counter)
{
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian<quint64>(counter, out.data());
    return out;
}

uint64_t readCounter(const QByteArray &bytes)
{
    Q_ASSERT(bytes.size() >= 8);
    return qFromBigEndian<quint64>(bytes.constData());
}

QByteArray output(const QString &sessionId, uint64_t counter)
{
    return sessionId.toUtf8() + "|o|" + counterBytes(counter);
}

QByteArray replay(const QString &sessionId)
{
    return sessionId.toUtf8() + "|o";
}

QByteArray input(const QString &sessionId, uint64_t counter, const QByteArray &pub)
{
    return sessionId.toUtf8() + "|i|" + counterBytes(counter) + pub;
}

QByteArray upload(const QString &channel, const QString &uploadId, uint64_t seq, const QByteArray &pub)
{
    return channel.toUtf8() + "|u|" + uploadId.toUtf8() + "|" + counterBytes(seq) + pub;
}

QByteArray ask(const QString &sessionId)
{
    return sessionId.toUtf8() + "|a";
}

QByteArray chat(const QString &sessionId)
{
    return sessionId.toUtf8() + "|c";
}

} // namespace quenmar::aad
