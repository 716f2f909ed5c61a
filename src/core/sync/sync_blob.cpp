#include "core/sync/sync_blob.h"

#include "core/crypto/primitives.h"
#include "core/sync/sync_errors.h"
#include "core/wire/strict_json.h"

#include <QStringDecoder>

namespace quenmar::syncblob {

QString seal(const QByteArray &dataKey, const wire::OrderedJson &json, const QByteArray &aad)
{
    return crypto::b64(crypto::seal(dataKey, wire::dump(json), aad));
}

std::optional<wire::Json> open(const QByteArray &dataKey, const QString &blob, const QByteArray &aad)
{
    const auto box = crypto::fromB64(blob);
    if (!box)
        throw SyncFormatError(QStringLiteral("the stored blob is not base64"));
    const auto plain = crypto::open(dataKey, *box, aad);
    if (!plain)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8.decode(*plain));
    if (utf8.hasError())
        throw SyncFormatError(QStringLiteral("the stored document is not UTF-8"));
    try {
        return wire::parse(*plain);
    } catch (const wire::JsonShapeError &) {
        throw SyncFormatError(QStringLiteral("the stored document is not JSON"));
    }
}

} // namespace quenmar::syncblob
