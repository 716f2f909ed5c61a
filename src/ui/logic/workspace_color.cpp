#include "ui/logic/workspace_color.h"

#include <optional>

namespace quenmar {

namespace {

std::optional<int64_t> readHex(const QString &text)
{
    if (text.size() != 6)
        return std::nullopt;
    qsizetype i = 0;
    int64_t sign = 1;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        sign = text.at(0) == QLatin1Char('-') ? -1 : 1;
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return sign * value;
}

} // namespace

QStringList workspaceColorPresets()
{
    return {QStringLiteral("#F2545B"), QStringLiteral("#F0B54F"), QStringLiteral("#49CB7F"),
            QStringLiteral("#56C2D6"), QStringLiteral("#6CA0F5"), QStringLiteral("#C792EA")};
}

uint32_t workspaceColor(const QString &text, uint32_t fallback)
{
    const QString rest = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    const auto value = readHex(rest);
    if (!value)
        return fallback;
    const auto bits = static_cast<uint64_t>(*value);
    return 0xFF000000u | static_cast<uint32_t>(bits & 0xFFFFFFu);
}

} // namespace quenmar
