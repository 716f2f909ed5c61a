#include "core/terminal/paste_filter.h"

namespace quenmar::terminal {

QString filterPaste(const QString &text)
{
    QString t = text;
    t.remove(QStringLiteral("\x1b[200~"));
    t.remove(QStringLiteral("\x1b[201~"));
    QString out;
    out.reserve(t.size());
    for (const QChar ch : std::as_const(t)) {
        const char16_t c = ch.unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            continue;
        if (c >= 0x7F && c <= 0x9F)
            continue;
        out.append(ch);
    }
    return out;
}

} // namespace quenmar::terminal
