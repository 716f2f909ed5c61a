#include "ui/logic/desk_location.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace quenmar {

namespace {

bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString encodeQueryComponent(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        if (unreserved(ch)) {
            out.append(QLatin1Char(ch));
        } else if (ch == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            const auto b = static_cast<unsigned char>(ch);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return out;
}

QString decodeQueryComponent(const QString &text)
{
    // "%", "+" and the hex digits are ASCII, so the work is done on the UTF-8 bytes.
    const QByteArray in = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < in.size() && hexValue(QLatin1Char(in.at(i + 1))) >= 0
                   && hexValue(QLatin1Char(in.at(i + 2))) >= 0) {
            bytes.append(
                static_cast<char>(hexValue(QLatin1Char(in.at(i + 1))) * 16 + hexValue(QLatin1Char(in.at(i + 2)))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

QString deskLocation(const DeskTarget &target)
{
    QList<QPair<QString, QString>> params;
    if (!target.machine) {
        if (target.place && *target.place != QLatin1String("agents"))
            params.append({QStringLiteral("place"), *target.place});
    } else {
        params.append({QStringLiteral("open"),
                       target.session ? *target.machine + QLatin1Char('|') + *target.session : *target.machine});
        if (target.dock)
            params.append({QStringLiteral("dock"), *target.dock});
    }
    QString out = QStringLiteral("/machines");
    for (qsizetype i = 0; i < params.size(); ++i) {
        out += i == 0 ? QLatin1Char('?') : QLatin1Char('&');
        out += encodeQueryComponent(params[i].first) + QLatin1Char('=') + encodeQueryComponent(params[i].second);
    }
    return out;
}

LocationParts splitLocation(const QString &location)
{
    QString rest = location;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    return LocationParts{rest, question >= 0 ? rest.left(question) : rest};
}

std::optional<DeskQuery> parseDeskLocation(const QString &location)
{
    const auto [rest, path] = splitLocation(location);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (path != QLatin1String("/machines") && path != QLatin1String("/machines/"))
        return std::nullopt;
    DeskQuery query;
    if (question < 0)
        return query;
    const QStringList pairs = rest.mid(question + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = decodeQueryComponent(eq >= 0 ? pair.left(eq) : pair);
        const QString value = eq >= 0 ? decodeQueryComponent(pair.mid(eq + 1)) : QString();
        std::optional<QString> *slot = nullptr;
        if (key == QLatin1String("open"))
            slot = &query.open;
        else if (key == QLatin1String("place"))
            slot = &query.place;
        else if (key == QLatin1String("dock"))
            slot = &query.dock;
        if (slot && !slot->has_value())
            *slot = value;
    }
    return query;
}

std::optional<DeskOpen> splitOpen(const std::optional<QString> &open)
{
    if (!open || open->isEmpty())
        return std::nullopt;
    const qsizetype bar = open->indexOf(QLatin1Char('|'));
    if (bar < 0)
        return DeskOpen{*open, std::nullopt};
    // A bar with nothing behind it, or nothing before it, names no machine.
    if (bar == 0 || bar == open->size() - 1)
        return std::nullopt;
    return DeskOpen{open->left(bar), open->mid(bar + 1)};
}

} // namespace quenmar
