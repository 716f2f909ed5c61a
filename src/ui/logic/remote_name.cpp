#include "ui/logic/remote_name.h"

namespace quenmar {

namespace {

constexpr qsizetype kMaxNameBytes = 255;
constexpr qsizetype kMaxKeptExtBytes = 32;

qsizetype utf8Size(const QString &s)
{
    return s.toUtf8().size();
}

// The longest head of `s` of at most `bytes` UTF-8 bytes that ends between characters.
QString headOf(const QString &s, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const bool pair = s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype size = utf8Size(s.mid(i, units));
        if (used + size > bytes)
            break;
        used += size;
        i += units;
    }
    return s.left(i);
}

} // namespace

bool isHiddenInNames(char16_t unit)
{
    return unit <= 0x1F || (unit >= 0x7F && unit <= 0x9F) || unit == 0x200E || unit == 0x200F
        || (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

QString shownName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (!isHiddenInNames(c.unicode()))
            out.append(c);
    }
    return out;
}

QString savedFileName(const QString &baseName)
{
    QString name = shownName(baseName);
    name.remove(QLatin1Char('/'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    if (utf8Size(name) <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString ext = dot > 0 ? name.mid(dot) : QString();
    if (utf8Size(ext) >= kMaxKeptExtBytes)
        ext.clear();
    const QString stem = ext.isEmpty() ? name : name.left(dot);
    return headOf(stem, kMaxNameBytes - utf8Size(ext)) + ext;
}

} // namespace quenmar
