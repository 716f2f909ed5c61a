#include "daemon/relay_frame.h"

#include <QStringDecoder>

#include <stdexcept>

namespace quenmar::standin::daemon {

QByteArray encodeRelayFrame(uint8_t type, const QString &channel, const QByteArray &payload)
{
    const QByteArray name = channel.toUtf8();
    if (name.size() > 255)
        throw std::invalid_argument("channel name longer than 255 bytes");
    QByteArray out;
    out.reserve(2 + name.size() + payload.size());
    out.append(char(type));
    out.append(char(uint8_t(name.size())));
    out.append(name);
    out.append(payload);
    return out;
}

std::optional<RelayFrame> decodeRelayFrame(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const int len = uint8_t(bytes[1]);
    if (bytes.size() < 2 + len)
        return std::nullopt;
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString channel = dec.decode(QByteArrayView(bytes.constData() + 2, len));
    if (dec.hasError())
        return std::nullopt;
    return RelayFrame{uint8_t(bytes[0]), channel, bytes.mid(2 + len)};
}

} // namespace quenmar::standin::daemon
