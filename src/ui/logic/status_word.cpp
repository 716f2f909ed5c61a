#include "ui/logic/status_word.h"

namespace quenmar {

QString StatusWord::word(SessionStatus status, bool shell)
{
    switch (status) {
    case SessionStatus::waiting:
        return QStringLiteral("needs you");
    case SessionStatus::running:
        return shell ? QStringLiteral("shell") : QStringLiteral("working");
    case SessionStatus::done:
        return QStringLiteral("finished");
    case SessionStatus::crashed:
        return QStringLiteral("crashed");
    }
    return QStringLiteral("finished");
}

StatusLook StatusWord::look(SessionStatus status, bool shell)
{
    switch (status) {
    case SessionStatus::waiting:
        return {true, false, QString()};
    case SessionStatus::running:
        if (shell)
            return {false, false, QStringLiteral("fgSoft")};
        return {false, true, QStringLiteral("ok")};
    case SessionStatus::done:
        return {false, false, QStringLiteral("fgSoft")};
    case SessionStatus::crashed:
        return {false, true, QStringLiteral("dangerText")};
    }
    return {false, false, QStringLiteral("fgSoft")};
}

} // namespace quenmar
