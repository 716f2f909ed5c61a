#pragma once

#include <QString>

#include <optional>

namespace quenmar {

// What the desktop console shows: a machine (and a session of it, and a dock beside it), or,
// with no machine open, a place ("machines", "pinned", "settings"; "agents" is the default).
struct DeskTarget
{
    std::optional<QString> machine;
    std::optional<QString> session;
    std::optional<QString> place;
    std::optional<QString> dock;
};

// The screen address of the desktop console: "/machines" with the query keys "place" or
// "open" (and "dock"), each side encoded as a URI query component (space as "+").
QString deskLocation(const DeskTarget &target);

// Encodes one URI query component: unreserved characters stay, a space becomes "+", every
// other UTF-8 byte becomes "%" and two upper-case hex digits.
QString encodeQueryComponent(const QString &text);
// The reverse: "+" becomes a space and "%" with two hex digits the byte they spell; a "%"
// without two hex digits stays as written. Malformed UTF-8 is replaced, never refused.
QString decodeQueryComponent(const QString &text);

// The query values of a desktop location; each is absent when the key is not there.
struct DeskQuery
{
    std::optional<QString> open;
    std::optional<QString> place;
    std::optional<QString> dock;
    bool operator==(const DeskQuery &) const = default;
};

// A location without its fragment, and its path (the part before any "?").
struct LocationParts
{
    QString location;
    QString path;
};
LocationParts splitLocation(const QString &location);

// Reads a location back; nullopt when its path is not "/machines". A key given twice keeps
// its first value; unknown keys are ignored.
std::optional<DeskQuery> parseDeskLocation(const QString &location);

// The machine and session that an "open" value names: split at the first "|", the rest (later
// bars too) being the session id, so every location deskLocation builds reads back. A value
// that is empty, begins with "|" (no machine id) or whose first "|" is its last character
// names nothing.
struct DeskOpen
{
    QString machine;
    std::optional<QString> session;
    bool operator==(const DeskOpen &) const = default;
};
std::optional<DeskOpen> splitOpen(const std::optional<QString> &open);

} // namespace quenmar
