#pragma once

// The rules of a session row and of the session actions sheet, without any view: which
// actions a sheet offers and how they read, what a rename leaves, and the row's texts.

#include "core/session/session_model.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenmar {

enum class SessionAction { find, pin, mute, move, rename, stop, dismiss };

// One row of the actions sheet.
struct SessionActionRow
{
    SessionAction action = SessionAction::rename;
    QString label;
    QString icon; // a kit icon name
    bool danger = false;

    friend bool operator==(const SessionActionRow &, const SessionActionRow &) = default;
};

// What the opener of the sheet provides.
struct SessionActionsOffer
{
    bool canFind = false;    // a find action is given (the terminal screen)
    bool canDismiss = false; // the session has finished: removal from the list is given
    bool canPin = false;     // a pin action is given
    bool pinned = false;
    bool canMute = false; // a mute action is given
    bool muted = false;
    bool canMove = false; // a move action and at least one workspace are given
};

// The rows in their order. A finished session (canDismiss) offers only find and removal.
QList<SessionActionRow> sessionActionRows(const SessionActionsOffer &offer);

// The name a rename sheet closed with, trimmed; nullopt (nothing changes) when that is empty.
std::optional<QString> renamedTo(const QString &typed);

// "crashed, code <n>" for a crashed session with a known exit code other than 0, else empty.
QString crashLine(const SessionView &view);

// The preview line of a session's last chat line: empty without a last line or when its
// preview is empty.
QString lastLinePreview(const SessionView &view);
// The age of the last chat line, empty without a last line whose time is above 0.
QString lastLineAge(const SessionView &view, int64_t nowMs);

} // namespace quenmar
