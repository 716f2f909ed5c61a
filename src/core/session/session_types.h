#pragma once

#include "core/api/records.h" // PortInfo
#include "core/wire/strict_json.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar {

// A terminal size, and whether this client's channel set it.
struct PtySize
{
    int cols = 0;
    int rows = 0;
    bool mine = false;

    // "PtySize(80x24)" or "PtySize(80x24, mine)".
    QString toString() const;

    friend bool operator==(const PtySize &, const PtySize &) = default;
};
size_t qHash(const PtySize &size, size_t seed = 0);

// One piece of a session's output: decrypted bytes, or (with no bytes) a size change.
struct OutputEvent
{
    QByteArray bytes;
    QString sessionId;
    std::optional<PtySize> size;
};

} // namespace quenmar

Q_DECLARE_METATYPE(quenmar::PtySize)
Q_DECLARE_METATYPE(quenmar::OutputEvent)
