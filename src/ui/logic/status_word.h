#pragma once

// The one vocabulary for what a session is doing: "needs you", "shell", "working", "finished",
// "crashed", with the look of its status mark. The views draw the mark; the colour is named by
// its theme token role so that every theme colours it alike.

#include "core/session/session_model.h"

#include <QString>

namespace quenmar {

struct StatusLook
{
    // A waiting session is shown as a stamp with the word instead of a dot and a word.
    bool stamp = false;
    // A filled dot, else a ring.
    bool filled = false;
    // The theme token role of the dot and the word ("fgSoft", "ok", "dangerText"); empty for
    // the stamp, which has its own colours.
    QString role;

    friend bool operator==(const StatusLook &, const StatusLook &) = default;
};

class StatusWord final
{
public:
    // `shell`: the session runs without agent hooks (SessionView::unmonitored()).
    static QString word(SessionStatus status, bool shell);
    static StatusLook look(SessionStatus status, bool shell);
};

} // namespace quenmar
