#include "core/session/upload_name.h"

namespace quenmar {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLowerHex(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f');
}

bool isExtensionChar(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'z');
}

} // namespace

qsizetype uploadNameLength(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype p = 0;
    if (text.startsWith(u"up-"))
        p = 3;
    else if (text.startsWith(u"img-"))
        p = 4;
    else
        return 0;
    const qsizetype digits = p;
    while (p < n && isDigit(text[p]))
        ++p;
    if (p == digits || p >= n || text[p] != u'-')
        return 0;
    ++p;
    for (int i = 0; i < 6; ++i, ++p) {
        if (p >= n || !isLowerHex(text[p]))
            return 0;
    }
    if (p >= n || text[p] != u'.')
        return 0;
    ++p;
    const qsizetype extension = p;
    while (p < n && p - extension < 8 && isExtensionChar(text[p]))
        ++p;
    return p == extension ? 0 : p;
}

bool isUploadName(QStringView name)
{
    const qsizetype length = uploadNameLength(name);
    return length > 0 && length == name.size();
}

} // namespace quenmar
