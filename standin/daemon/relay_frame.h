#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar::standin::daemon {

// One relay frame: type byte, channel-name length byte, channel (UTF-8), payload to the end.
struct RelayFrame
{
    uint8_t type = 0;
    QString channel;
    QByteArray payload;
};

enum FrameType : uint8_t {
    kData = 1,
    kCommand = 32,
    kControl = 33,
};

// Throws std::invalid_argument when the channel is longer than 255 bytes of UTF-8.
QByteArray encodeRelayFrame(uint8_t type, const QString &channel, const QByteArray &payload);
// Nothing for a message that is too short or whose channel is not valid UTF-8.
std::optional<RelayFrame> decodeRelayFrame(const QByteArray &bytes);

} // namespace quenmar::standin::daemon
