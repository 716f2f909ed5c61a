#pragma once

// The relay envelope: one frame per WebSocket message, in both directions.
//
//   byte 0        type (unsigned 8-bit)
//   byte 1        L, the length in bytes of the UTF-8 channel name
//   bytes 2..2+L  channel name, UTF-8
//   the rest      payload (may be empty; it runs to the end of the message)

#include "core/errors/errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace quenmar::relay {

// Frame types on the wire.
namespace FrameType {
inline constexpr std::uint8_t data = 1;      // sealed input/reply out, sealed output in
inline constexpr std::uint8_t sub = 16;      // subscribe to a channel
inline constexpr std::uint8_t unsub = 17;    // unsubscribe from a channel
inline constexpr std::uint8_t presence = 18; // {"active":bool} on the empty channel
inline constexpr std::uint8_t ping = 19;     // empty, on the empty channel
inline constexpr std::uint8_t command = 32;  // signed command envelope
inline constexpr std::uint8_t control = 33;  // JSON control message from the daemon
} // namespace FrameType

inline constexpr int kMaxChannelBytes = 255;

// One decoded relay frame. The payload is the frame's own copy.
struct Frame
{
    std::uint8_t type = 0;
    QString channel;
    QByteArray payload;

    friend bool operator==(const Frame &, const Frame &) = default;
};

// A frame whose channel name is not valid UTF-8. Its text form is the message.
class FrameFormatError final : public MessageError
{
public:
    explicit FrameFormatError(const char *what) : MessageError(QString::fromUtf8(what)) {}
    QString typeName() const override { return QStringLiteral("FrameFormatError"); }
    QString toString() const override { return message(); }
};

// Encodes one frame. A channel longer than 255 bytes of UTF-8 raises std::invalid_argument.
QByteArray encodeFrame(std::uint8_t type, const QString &channel, const QByteArray &payload);

// Decodes one message. Shorter than 2 bytes, or shorter than 2 + L: nullopt. A channel name
// that is not strict UTF-8 raises FrameFormatError.
std::optional<Frame> decodeFrame(const QByteArray &bytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool isStrictUtf8(const char *data, qsizetype size);

} // namespace quenmar::relay
