#pragma once

// The sealed JSON blobs of the sync documents: standard base64 (with padding) of a sealed box
// of the document's compact UTF-8 JSON under the account's data key, bound to its purpose by
// the associated data.

#include "core/wire/json_fwd.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quenmar::syncblob {

QString seal(const QByteArray &dataKey, const wire::OrderedJson &json, const QByteArray &aad);

// The JSON value inside, or nullopt when the box does not open with this key and associated
// data. SyncFormatError when the text is not base64, or the box opens to something that is not
// UTF-8 JSON.
std::optional<wire::Json> open(const QByteArray &dataKey, const QString &blob, const QByteArray &aad);

} // namespace quenmar::syncblob
