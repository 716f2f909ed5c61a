#pragma once

#include "wire/strict_json.h"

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

// A port that listens on a machine, with the name of the listening process.
struct PortInfo
{
    int64_t port = 0;
    QString proc;

    // "port" is required (any number, truncated); "proc" defaults to "". Raises
    // wire::JsonShapeError on a missing or mistyped key.
    static PortInfo fromJson(const wire::Json &obj);

    friend bool operator==(const PortInfo &, const PortInfo &) = default;
};

} // namespace quenmar

Q_DECLARE_METATYPE(quenmar::PtySize)
Q_DECLARE_METATYPE(quenmar::OutputEvent)
Q_DECLARE_METATYPE(quenmar::PortInfo)
