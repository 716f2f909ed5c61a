#include "core/relay/frame.h"

namespace quenmar::relay {

QByteArray encodeFrame(std::uint8_t type, const QString &channel, const QByteArray &payload)
{
    const QByteArray name = channel.toUtf8();
    if (name.size() > kMaxChannelBytes)
        throw std::invalid_argument("a channel name is at most 255 bytes of UTF-8");
    QByteArray out;
    out.reserve(2 + name.size() + payload.size());
    out.append(static_cast<char>(type));
    out.append(static_cast<char>(static_cast<std::uint8_t>(name.size())));
    out.append(name);
    out.append(payload);
    return out;
}

bool isStrictUtf8(const char *data, qsizetype size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (size - i <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::optional<Frame> decodeFrame(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    const int len = static_cast<std::uint8_t>(bytes.at(1));
    if (bytes.size() < 2 + len)
        return std::nullopt;
    if (!isStrictUtf8(bytes.constData() + 2, len))
        throw FrameFormatError("the frame's channel name is not valid UTF-8");
    Frame frame;
    frame.type = static_cast<std::uint8_t>(bytes.at(0));
    frame.channel = QString::fromUtf8(bytes.constData() + 2, len);
    frame.payload = bytes.mid(2 + len);
    return frame;
}

} // namespace quenmar::relay
