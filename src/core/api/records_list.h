#pragma once

// The list reader of the records, apart from records.h: it reads the document, so it needs the
// whole JSON library, which the records' users do not.

#include "core/wire/strict_json.h"

#include <QList>

namespace quenmar::records {

// Reads `key` as an array and each item with `read`; the whole read fails on the first bad item.
template<typename T, typename Read>
QList<T> readList(const wire::Json &obj, const char *key, Read read)
{
    const wire::Json &items = wire::requireArray(obj, key);
    QList<T> out;
    out.reserve(qsizetype(items.size()));
    for (const wire::Json &item : items)
        out.append(read(item));
    return out;
}

} // namespace quenmar::records
